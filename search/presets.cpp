#include "search/presets.h"

namespace tembrio {

const std::vector<PresetGroup>& get_navigation_structure() {
    static const std::vector<PresetGroup> structure = {
        {QStringLiteral("钢琴"),
         {QStringLiteral("明亮的钢琴"), QStringLiteral("温暖的钢琴"), QStringLiteral("电影钢琴"),
          QStringLiteral("氛围钢琴")}},
        {QStringLiteral("弦乐"),
         {QStringLiteral("温暖的弦乐"), QStringLiteral("史诗弦乐"), QStringLiteral("短弦"),
          QStringLiteral("长弦")}},
        {QStringLiteral("铜管"), {QStringLiteral("史诗铜管"), QStringLiteral("电影铜管")}},
        {QStringLiteral("木管"), {QStringLiteral("柔和的木管"), QStringLiteral("中国笛子")}},
        {QStringLiteral("吉他"),
         {QStringLiteral("失真吉他"), QStringLiteral("清音吉他"), QStringLiteral("原声吉他")}},
        {QStringLiteral("鼓与打击"),
         {QStringLiteral("鼓组"), QStringLiteral("流行鼓"), QStringLiteral("战争鼓"),
          QStringLiteral("太鼓")}},
        {QStringLiteral("人声与合唱"),
         {QStringLiteral("女声"), QStringLiteral("男声"), QStringLiteral("史诗合唱")}},
        {QStringLiteral("民族乐器"),
         {QStringLiteral("古筝"), QStringLiteral("古琴"), QStringLiteral("琵琶"),
          QStringLiteral("二胡")}},
        {QStringLiteral("合成器"),
         {QStringLiteral("合成铺底"), QStringLiteral("合成主音"), QStringLiteral("梦幻合成器")}},
        {QStringLiteral("音效与氛围"),
         {QStringLiteral("转场音效"), QStringLiteral("低频冲击"), QStringLiteral("科幻音效")}},
    };
    return structure;
}

}  // namespace tembrio
