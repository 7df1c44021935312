#pragma once

#include "core/params.h"
#include "job/records/serial.h"
#include "job/upload_places.h"

#include <string>

// What "Upload" does before the loader runs: makes StartDir the working directory, stages the
// images and writes zvparam.txt there, where the loader runs. Returns the command line.
// Throws std::runtime_error as BuildLoaderCommand and SetCurrentDirectory do.
std::string PrepareUpload(const TParams &params, const TPortTiming &port,
                          const TUploadPlaces &places, const TSerialBytes *serial = nullptr);
