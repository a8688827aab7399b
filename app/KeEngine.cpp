#include "app/KeEngine.h"

#include "core/KeLog.h"

namespace
{
// The flat ke* commands reach the one engine through this pointer, set and
// cleared by KeEngine itself; nothing else is kept here.
KeEngine* g_engine = nullptr;
} // namespace

KeEngine::KeEngine()
{
    if (g_engine)
        keLog(KE_LOG_ERROR, "A second engine replaces the first");
    g_engine = this;
}

KeEngine::~KeEngine()
{
    stop();
    if (g_engine == this)
        g_engine = nullptr;
}

bool KeEngine::start(const SKeSettings& settings)
{
    stop();
    running_ = std::make_unique<KeEngineDevice>(settings);
    if (running_->create())
        return true;
    running_.reset();
    return false;
}

void KeEngine::stop()
{
    running_.reset();
    setUp_ = false;
}

KeEngine* keEngine()
{
    return g_engine;
}

KeEngineDevice* keEngineDevice()
{
    return g_engine ? g_engine->running() : nullptr;
}

KeIdTable* keIdTable(EKeIdTable kind)
{
    const KeEngineDevice* engine = keEngineDevice();
    return engine ? engine->tables.table(kind) : nullptr;
}
