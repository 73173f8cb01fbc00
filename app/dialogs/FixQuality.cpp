#include "app/dialogs/FixQuality.h"

#include "platform/ui/StringTable.h"

namespace {

struct QualityRow {
    LONG value;
    int textId;
    QColor colour;
};
const QColor kAmber(255, 185, 15);
const QualityRow kQualityRows[] = {
    {0, 139, kAmber},             // Unknow   "未知"
    {1, 140, kAmber},             // SearchSat "搜星"
    {2, 141, QColor(255, 0, 0)},  // Single   "单点"
    {3, 142, kAmber},             // Rtd      "伪差分"
    {4, 143, kAmber},             // Dif      "差分"
    {5, 144, kAmber},             // Floating "浮动"
    {6, 145, kAmber},             // Waas     "WAAS"
    {7, 146, QColor(0, 255, 0)},  // Fix      "固定"
};

}  // namespace

std::u16string FixQualityText(LONG value)
{
    for (const QualityRow& row : kQualityRows)
        if (row.value == value)
            return tessary::ui::LoadUiString(row.textId);
    return tessary::ui::LoadUiString(kQualityRows[0].textId);
}

bool FixQualityColour(LONG value, QColor* colour)
{
    for (const QualityRow& row : kQualityRows) {
        if (row.value != value)
            continue;
        if (colour)
            *colour = row.colour;
        return true;
    }
    return false;
}
