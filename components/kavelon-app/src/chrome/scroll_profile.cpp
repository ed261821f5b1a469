#include "kavelon_app/app.hpp"

namespace kavelon_app {

// The viewer hides the grid: the scroll that led into it is summed up now
// rather than when the next scroll begins.
void KavelonApp::log_scroll_profile() { chrome.scroll_tracker.close(); }

}  // namespace kavelon_app
