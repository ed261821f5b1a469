#pragma once
// The product's site service: release check, about text, usage reports.
// Its calls come with the site client; until then an attached backend only
// enables what needs it.

namespace kavelon_app {

class SiteBackend {
public:
    virtual ~SiteBackend() = default;
};

}  // namespace kavelon_app
