/*
 * Loads and saves the port timing in the user's settings, with reading and writing both going
 * through UserSettings so that they meet in the same store. The port is stored one higher than
 * PortIndex: an index of 2 is written as 3 and read back as 2.
 */
#include "wizard/BenchSettings.h"

#include "job/loader_command.h"

#include <QSettings>

namespace
{

QSettings UserSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("zelvane"),
                     QStringLiteral("zelvane"));
}

// A missing key or text that is no number fails toInt and gives def, as does a number outside min
// to max, both ends included.
int ReadValue(const QSettings &settings, const char *key, int min, int max, int def)
{
    bool ok = false;
    const int value = settings.value(QLatin1String(key)).toInt(&ok);
    return ok && value >= min && value <= max ? value : def;
}

} // namespace

TPortTiming ReadBenchSettings()
{
    const QSettings settings = UserSettings();
    const TPortTiming initial;
    TPortTiming port;
    port.PortIndex = ReadValue(settings, "Bench/Port", 1, 3, initial.PortIndex + 1) - 1;
    port.ErrorOnTime = ReadValue(settings, "Bench/OnTime", 0, MaxErrorOnTime, initial.ErrorOnTime);
    port.ResetDelay =
        ReadValue(settings, "Bench/ResetDelay", MinResetDelay, MaxResetDelay, initial.ResetDelay);
    return port;
}

void WriteBenchSettings(const TPortTiming &port)
{
    QSettings settings = UserSettings();
    settings.setValue(QStringLiteral("Bench/Port"), port.PortIndex + 1);
    settings.setValue(QStringLiteral("Bench/OnTime"), port.ErrorOnTime);
    settings.setValue(QStringLiteral("Bench/ResetDelay"), port.ResetDelay);
    // Writing out now lets status() report a failure here; left to the destructor, it would pass
    // unnoticed.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error("Unable to write to " + settings.fileName().toStdString());
}
