/*
 * Writes the port and timing values to the bench settings file and reports a failed write as an
 * exception.
 */
#include "wizard/windows/BenchSettings.h"

#include "job/bench_settings.h"
#include "wizard/controls/TextBytes.h"

#include <QSettings>

#include <stdexcept>

namespace
{

// The file ReadBenchSettings reads, in the settings library's INI form.
QSettings UserSettings()
{
    return QSettings(BytesToText(BenchSettingsFile()), QSettings::IniFormat);
}

} // namespace

void WriteBenchSettings(const TPortTiming &port)
{
    QSettings settings = UserSettings();
    // Stored counting from one: index 0 is written as 1.
    settings.setValue(QStringLiteral("Bench/Port"), port.PortIndex + 1);
    settings.setValue(QStringLiteral("Bench/OnTime"), port.ErrorOnTime);
    settings.setValue(QStringLiteral("Bench/ResetDelay"), port.ResetDelay);
    // Writes the file now; otherwise the status below couldn't tell of a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error("Unable to write to " + settings.fileName().toStdString());
}
