#pragma once
// Shared set-up of the PAR window tests: the tool-run fixture on the PAR
// window.

#include "postprocess/ToolRunFixture.h"

class ParFixture : public ToolRunFixture<Par> {};
