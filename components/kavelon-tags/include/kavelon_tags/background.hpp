#pragma once
// How the deletion and trash panels start their one-shot workers: on a
// detached thread by default, or by whatever the caller hands in.

#include <functional>

namespace kavelon_tags {

// Runs a job on some background thread. A job dropped unrun closes its
// channel, which the panels read as "no response".
using Spawn = std::function<void(std::function<void()>)>;
// Asks the UI for a repaint; called from the worker.
using Repaint = std::function<void()>;

// Through `spawn`, or on a detached worker when it is empty, in the
// calling thread's language; a refused thread drops the job.
void start_job(const Spawn& spawn, std::function<void()> job);

}  // namespace kavelon_tags
