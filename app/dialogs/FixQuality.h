// The fix quality (ReceiverQualityIndicator) as the screens show it: the
// caster login's status text and the sky plot's quality line.
//
//   value  string  text        colour
//   0      139     "未知"      amber (255, 185, 15)
//   1      140     "搜星"      amber
//   2      141     "单点"      red
//   3      142     "伪差分"    amber
//   4      143     "差分"      amber
//   5      144     "浮动"      amber
//   6      145     "WAAS"      amber
//   7      146     "固定"      green
#pragma once

#include <QColor>
#include <string>

#include "platform/wintypes.h"

// The text of a fix quality; that of 0 ("未知") for values outside the table.
std::u16string FixQualityText(LONG value);
// The colour of a fix quality into `colour` (when given); false, with
// `colour` left alone, for values outside the table.
bool FixQualityColour(LONG value, QColor* colour);
