#include "download/window/Stats.h"

#include "core/Code.h"

Stats::Stats()
{
    setWindowTitle(QStringLiteral("Stats"));
    resize(400, 200);
    Code::StatsOpen = true;
}

Stats::~Stats() { Code::StatsOpen = false; }
