// The PC text screen the reader is written for. The console models it, and
// the magazine's format (the pager's page, the menu's titles, what the
// checker measures a line against) is laid out on it.
#pragma once

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
