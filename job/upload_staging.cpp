#include "upload_staging.h"

#include "loader_command.h"
#include "platform/paths.h"

std::string PrepareUpload(const TParams &params, const TPortTiming &port,
                          const TUploadPlaces &places, const TSerialBytes *serial)
{
    // The echo file belongs beside the loader's run, not wherever a file dialog last went.
    SetCurrentDirectory(places.StartDir);
    return BuildLoaderCommand(params, port, places.ProgramDir, serial);
}
