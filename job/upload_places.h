#pragma once

#include <string>

// Where an upload happens: devices.ini is read from, and the loader runs in, StartDir; the
// images are staged into ProgramDir (with trailing separator), where the loader sits.
struct TUploadPlaces {
    std::string StartDir;
    std::string ProgramDir;
};
