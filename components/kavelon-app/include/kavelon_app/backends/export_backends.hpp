#pragma once
// The ZIP export to a local file and the ZIP upload to Disk, as the frame
// reaches them. Both run their jobs on threads of their own.

namespace kavelon_app {

class ArchiveBackend {
public:
    virtual ~ArchiveBackend() = default;
    // Sets the cancel flag of a running export and returns at once; the job
    // stops at its next safe point and removes its partial output.
    virtual void shutdown() = 0;
};

class DiskArchiveBackend {
public:
    virtual ~DiskArchiveBackend() = default;
    // As ArchiveBackend::shutdown, for a running upload.
    virtual void shutdown() = 0;
};

}  // namespace kavelon_app
