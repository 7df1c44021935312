#pragma once

#include "core/params.h"
#include "job/release.h"
#include "job/upload_checks.h"

#include <cstdint>
#include <optional>

// The CRC-32 of FingerprintInput: catches a key changed by hand as well as any drift, which is
// all a release guards against (not a forger, who could recompute any short fingerprint).
std::uint32_t ReleaseFingerprint(const TRelease &release);

// The job as it stands now: its settings and each image file's size and CRC-32, read from the
// file an upload would stage. Throws std::runtime_error naming a file that can't be read.
TRelease CurrentRelease(const TParams &params, const TUploadPlaces &places);

// The release of the job as it stands now, by the current user at this second.
TRelease MakeRelease(const TParams &params, const TUploadPlaces &places);

// A released job is uploaded only while it matches its release, and its section its
// fingerprint; the refusal names the file and both checksums, or the key that changed. Nothing
// for a job without a release.
std::optional<TJobRefusal> CheckRelease(const TParams &params, const TUploadPlaces &places);

// "7F3A-91C2, released by ann at 2026-12-16T06:30:12Z"
std::string ReleaseText(const TRelease &release);
