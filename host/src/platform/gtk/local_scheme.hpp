#pragma once

#include <webkit2/webkit2.h>

#include "context/configuration.hpp"
#include "host/worker_pool.hpp"

namespace velm {

// Serves the local origin from the asset table: each request is answered on a worker thread and
// handed back to the main thread, so decoding a large file never stalls the window.
void registerLocalScheme(WebKitWebContext* webContext, const ApplicationContext& context, WorkerPool& workers);

}  // namespace velm
