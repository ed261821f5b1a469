#pragma once
// Remote photo sources. Their reading calls come with the sources
// themselves; until then an attached backend only enables what needs it.

namespace kavelon_app {

// Galleries behind public Disk links.
class ShareSourceBackend {
public:
    virtual ~ShareSourceBackend() = default;
};

}  // namespace kavelon_app
