// The term dictionary: every figure is computed from the table as the program holds it.
#include "search/dictionary.h"

#include "common/text_rules.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

// Readable failure messages for texts and lists of texts.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tembrio {
namespace {

// Every key, in table order, as the dictionary must hold them.
// clang-format off
const char* const EXPECTED_KEYS[] = {
    // strings
    "弦乐", "群弦", "独奏弦乐", "室内弦乐", "电影弦乐", "史诗弦乐",
    "大片弦乐", "温暖弦乐", "温暖的弦乐", "柔和弦乐", "暖弦", "小提琴",
    "中提琴", "大提琴", "低音提琴", "独奏小提琴", "独奏大提琴", "拨弦",
    "拨奏弦乐", "断奏弦乐", "短弦", "连奏弦乐", "长弦", "持续弦乐",
    "颤音弦乐", "震音弦乐", "跳弓", "抖弓", "滑音弦乐", "弱音弦乐",
    // brass
    "铜管", "铜管群", "电影铜管", "史诗铜管", "大片铜管", "预告片铜管",
    "强力铜管", "小号", "长号", "圆号", "法国号", "大号", "断奏铜管",
    "连奏铜管", "短铜管", "长铜管", "号角", "号角式",
    // woodwinds
    "木管", "木管群", "长笛", "短笛", "双簧管", "单簧管", "低音单簧管",
    "巴松", "英国管", "木笛", "民族笛", "笛子", "箫", "排箫", "哨笛",
    // percussion and drums
    "打击乐", "影视打击", "史诗打击", "大片打击", "预告片打击",
    "民族打击", "鼓", "鼓组", "套鼓", "大鼓", "军鼓", "定音鼓", "钹", "锣",
    "铃", "钟", "木琴", "马林巴", "颤音琴", "管钟", "战鼓", "战争鼓",
    "战斗鼓", "战场鼓", "太鼓", "手鼓", "框鼓", "康加", "邦戈", "沙锤",
    "铃鼓", "拍手", "跺脚", "部落鼓",
    // keyboards
    "钢琴", "三角钢琴", "立式钢琴", "柔和钢琴", "毛毡钢琴", "电影钢琴",
    "氛围钢琴", "明亮钢琴", "老钢琴", "电钢琴", "罗德钢琴", "wurlitzer",
    "wurli", "风琴", "教堂风琴", "管风琴", "哈蒙德", "羽管键琴", "钟琴",
    "钢片琴", "音乐盒", "八音盒", "电钢",
    // guitars
    "吉他", "原声吉他", "民谣吉他", "古典吉他", "尼龙吉他", "电吉他",
    "清音吉他", "失真吉他", "摇滚吉他", "金属吉他",
    // bass
    "贝斯", "电贝斯", "原声贝斯", "合成贝斯", "低音", "拨片贝斯",
    "指弹贝斯", "无品贝斯",
    // voices and choirs
    "人声", "声音", "合唱", "圣咏", "吟唱", "女声", "女生", "女性声音",
    "女性人声", "男声", "男生", "男性声音", "男性人声", "童声", "独唱",
    "独女人声", "独男人声", "啊音", "呜音", "哼唱", "气声", "人声铺底",
    "史诗合唱", "电影人声", "神圣人声", "教堂合唱", "空灵女声",
    // ethnic and world instruments
    "民族", "世界乐器", "民族音色", "中国风", "国风", "中式", "古筝", "古琴",
    "琵琶", "二胡", "扬琴", "阮", "唢呐", "笙", "马头琴", "扎年琴", "冬不拉",
    "葫芦丝", "埙", "印度", "西塔琴", "塔布拉", "非洲", "中东", "乌德",
    "尺八", "日本", "筝", "藏族", "西藏", "禅意",
    // synthesizers
    "合成器", "模拟合成器", "数字合成器", "模块合成器", "铺底", "pad",
    "氛围铺底", "电影铺底", "电子铺底", "主音", "lead", "拨奏合成器", "pluck",
    "琶音", "序列", "电子", "电子音", "无人声氛围", "纹理", "颗粒", "颗粒感",
    "漂浮", "梦幻", "未来感", "科幻合成器", "模拟", "数字", "合成主音",
    "合成铺底", "合成拨弦",
    // sound effects and atmospheres
    "音效", "特效", "设计音效", "冲击", "重击", "撞击", "升起", "上升",
    "下降", "下坠", "转场", "呼啸", "扫频", "反转", "低频冲击", "轰鸣",
    "轰的一下", "低频轰鸣", "无人机", "持续氛围", "环境音", "黑暗氛围",
    "科幻", "怪异", "噪音", "机械音效", "故障", "爆炸",
    // loops, beats and electronic styles
    "loop", "循环", "节拍", "groove", "电子鼓", "鼓机", "hiphop", "hip hop", "trap",
    "edm", "house", "techno", "lofi", "lo-fi", "复古鼓机", "808", "909", "街鼓",
    "节奏循环",
    // moods and characters
    "史诗", "电影", "预告片", "大片", "氛围", "空灵", "仙气", "神秘", "黑暗",
    "阴森", "压抑", "紧张", "紧绷", "悬疑", "恐怖", "悲伤", "忧伤", "感人",
    "温暖", "温暖的", "暖", "明亮", "柔和", "宏大", "恢弘", "震撼", "浪漫",
    "治愈", "安静", "平静", "激烈", "硬", "冷", "冰冷", "机械", "工业", "复古",
    "老式", "现代", "实验", "庄严", "神圣", "圣洁",
    // articulations and playing techniques
    "连奏", "断奏", "短音", "长音", "持续音", "重音", "拨奏", "颤音", "震音",
    "滑音", "弯音", "泛音", "弱音", "刷奏", "连音", "持续", "渐强",
    // sound qualities and space
    "厚", "薄", "宽", "大", "小", "近", "远", "干", "湿", "空间感", "粗糙",
    "光滑", "脏", "纯净", "暗", "尖", "圆润", "金属", "木质", "玻璃", "空气感",
    "模糊",
    // uses and scenes
    "配乐", "影视", "游戏", "开场", "结尾", "背景", "铺垫", "悬念", "动作",
    "战争", "爱情", "回忆", "童话", "魔法", "自然", "禅",
    // ensembles and film music
    "管弦乐", "乐团", "独奏", "合奏", "混合", "混合音色", "交响", "交响乐",
    "电影配乐", "好莱坞",
    // colloquial descriptions
    "空中飘着的", "飘的", "发光", "冷艳", "黑压压", "压迫感", "轰头", "炸",
    "一大片", "糊墙", "铺满",
    // tone and style words
    "失真", "清音", "原声", "民谣", "尼龙", "古典", "摇滚", "战争感",
    "史诗感",
    // combined descriptions
    "温暖的钢琴", "柔和的钢琴", "明亮的钢琴", "厚重的钢琴", "诡异的钢琴",
    "怪异的钢琴", "电影感钢琴", "亲密钢琴", "颗粒感钢琴", "史诗感的弦乐",
    "大空间弦乐", "细腻的弦乐", "史诗感的铜管", "庄严的铜管", "柔和铜管",
    "空灵木管", "抒情木管", "独奏木管", "空灵的人声", "神圣合唱",
    "黑暗人声", "电影吉他", "温暖的贝斯", "激进的贝斯", "流行鼓",
    "摇滚鼓", "现代鼓", "冲击类打击", "空灵铺底", "黑暗铺底",
    "冲击感的lead", "电子主音", "诡异氛围",
};
// clang-format on

struct GivenRow {
    const char* key;
    std::vector<const char*> terms;
};

// The rows whose terms are fixed, in table order. The row "摇滚鼓" starts with these terms and
// continues with further library names.
// clang-format off
const GivenRow GIVEN_ROWS[] = {
    {"弦乐", {"string", "strings", "string ensemble"}},
    {"史诗弦乐", {"epic strings", "cinematic strings", "trailer strings"}},
    {"温暖弦乐", {"warm strings", "soft strings", "gentle strings"}},
    {"温暖的弦乐", {"warm strings", "lush strings", "soft strings", "gentle strings", "css", "cinematic studio strings", "adagio strings", "spitfire symphonic strings"}},
    {"小提琴", {"violin", "violins"}},
    {"中提琴", {"viola", "violas"}},
    {"大提琴", {"cello", "cellos"}},
    {"短弦", {"short strings", "staccato strings", "spiccato strings", "staccatissimo strings"}},
    {"长弦", {"long strings", "sustain strings", "legato strings", "con sordino strings"}},
    {"电影铜管", {"cinematic brass", "film brass"}},
    {"史诗铜管", {"epic brass", "cinematic brass", "trailer brass"}},
    {"鼓", {"drum", "drums"}},
    {"鼓组", {"drum kit"}},
    {"套鼓", {"drum kit"}},
    {"战鼓", {"war drum", "battle drum", "taiko", "epic percussion", "trailer percussion", "action strikes", "damage"}},
    {"战争鼓", {"war drum", "battle drum", "taiko", "epic percussion", "trailer percussion"}},
    {"太鼓", {"taiko", "war drum"}},
    {"钢琴", {"piano"}},
    {"电影钢琴", {"cinematic piano"}},
    {"氛围钢琴", {"ambient piano"}},
    {"wurlitzer", {"wurlitzer"}},
    {"wurli", {"wurlitzer"}},
    {"风琴", {"organ"}},
    {"电钢", {"electric piano", "rhodes"}},
    {"吉他", {"guitar"}},
    {"原声吉他", {"acoustic guitar", "strummed acoustic", "picked acoustic", "nylon guitar"}},
    {"电吉他", {"electric guitar"}},
    {"清音吉他", {"clean guitar", "picked guitar", "electric mint", "electric sunburst", "picked acoustic"}},
    {"失真吉他", {"distorted guitar", "dirty guitar", "rock guitar", "metal guitar", "electric sunburst"}},
    {"电贝斯", {"electric bass", "bass guitar", "scarbee", "jay-bass", "mm-bass", "pre-bass"}},
    {"人声", {"vocal", "voice", "solo vocal"}},
    {"合唱", {"choir", "chorus"}},
    {"女声", {"female vocal", "solo female", "female choir", "claire", "freyja", "voices of passion"}},
    {"女生", {"female vocal", "solo female", "soprano", "alto"}},
    {"女性声音", {"female vocal", "solo female", "soprano", "alto"}},
    {"女性人声", {"female vocal", "solo female", "soprano", "alto"}},
    {"男声", {"male vocal", "solo male", "male choir", "wotan", "liberis"}},
    {"男生", {"male vocal", "solo male", "tenor", "bass voice"}},
    {"男性人声", {"male vocal", "solo male", "tenor", "bass voice"}},
    {"独男人声", {"solo male", "male vocal"}},
    {"史诗合唱", {"epic choir", "cinematic choir"}},
    {"电影人声", {"cinematic vocal", "cinematic choir", "ambient vocal", "mysteria", "freyja", "claire"}},
    {"中国风", {"chinese", "traditional", "ethnic"}},
    {"国风", {"chinese", "traditional", "ethnic"}},
    {"古筝", {"guzheng", "chinese zither", "traditional chinese", "ethnic"}},
    {"古琴", {"guqin", "qin", "chinese zither", "zen"}},
    {"琵琶", {"pipa", "chinese lute", "traditional chinese"}},
    {"二胡", {"erhu", "chinese fiddle", "solo strings", "ethnic"}},
    {"合成器", {"synth", "synthesizer"}},
    {"铺底", {"pad"}},
    {"pad", {"pad"}},
    {"lead", {"lead", "synth lead"}},
    {"pluck", {"pluck"}},
    {"合成主音", {"lead", "synth lead"}},
    {"合成铺底", {"pad", "synth pad"}},
    {"音效", {"fx", "sound design", "effect"}},
    {"冲击", {"impact", "hit"}},
    {"转场", {"transition", "whoosh", "riser", "hit"}},
    {"低频冲击", {"boom", "sub hit", "impact"}},
    {"loop", {"loop", "loops"}},
    {"groove", {"groove", "beat"}},
    {"hiphop", {"hip hop", "trap", "boom bap"}},
    {"hip hop", {"hip hop", "trap", "boom bap"}},
    {"trap", {"trap"}},
    {"edm", {"edm", "dance", "electronic"}},
    {"house", {"house"}},
    {"techno", {"techno"}},
    {"lofi", {"lofi", "lo-fi"}},
    {"lo-fi", {"lofi", "lo-fi"}},
    {"808", {"808", "sub bass"}},
    {"909", {"909"}},
    {"温暖", {"warm", "soft", "gentle"}},
    {"温暖的", {"warm", "soft", "gentle"}},
    {"失真", {"distorted", "dist", "dirty", "crunch", "overdrive", "overdriven", "drive", "driven", "gain", "high gain", "hi gain", "amped", "amp", "saturated", "fuzz"}},
    {"温暖的钢琴", {"warm piano", "soft piano", "felt piano", "intimate piano", "the gentleman", "una corda", "noire"}},
    {"明亮的钢琴", {"bright piano", "crisp piano", "grand piano", "the maverick", "cinematic studio piano", "grandeur"}},
    {"史诗感的弦乐", {"epic strings", "trailer strings", "cinematic strings", "metropolis ark", "albion", "adagio strings"}},
    {"大空间弦乐", {"ambient strings", "spacious strings", "hall strings", "tree mic strings", "room mic strings", "spitfire symphonic strings"}},
    {"细腻的弦乐", {"detailed strings", "expressive strings", "legato strings", "berlin strings", "tokyo scoring strings", "lass"}},
    {"空灵的人声", {"ethereal vocal", "airy vocal", "ambient vocal", "angelic vocal", "claire", "freyja", "mysteria", "requiem", "liberis"}},
    {"温暖的贝斯", {"warm bass", "deep bass", "vintage bass", "pre-bass", "jay-bass"}},
    {"流行鼓", {"pop drums", "studio drums", "drum kit", "drumkit", "studio drummer", "mixwave"}},
    {"摇滚鼓", {"rock drums", "acoustic drums", "drum kit", "mixwave"}},
    {"现代鼓", {"modern drums", "dry drums", "session drums", "mixwave", "studio drummer"}},
    {"冲击感的lead", {"punchy lead", "impactful lead", "aggressive lead", "synth lead", "sharp lead"}},
};
// clang-format on

const QString OPEN_ENDED_ROW = QStringLiteral("摇滚鼓");

QStringList to_list(const std::vector<const char*>& texts) {
    QStringList out;
    for (const char* text : texts) out.append(QString::fromUtf8(text));
    return out;
}

// How many rows hold each term.
std::map<QString, int> rows_per_term() {
    std::map<QString, int> count;
    for (const MappingRow& row : mapping().rows()) {
        for (const QString& term : QSet<QString>(row.terms.begin(), row.terms.end())) {
            ++count[term];
        }
    }
    return count;
}

bool is_han(QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }

bool all_han(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return is_han(c); });
}

bool all_ascii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
}

TEST(Dictionary, HoldsEveryKeyOnceInTableOrder) {
    QStringList expected;
    for (const char* key : EXPECTED_KEYS) expected.append(QString::fromUtf8(key));
    ASSERT_EQ(expected.size(), 434);
    ASSERT_EQ(QSet<QString>(expected.begin(), expected.end()).size(), 434);

    QStringList actual;
    for (const MappingRow& row : mapping().rows()) actual.append(row.key);
    EXPECT_EQ(actual, expected);
}

TEST(Dictionary, GivenRowsHoldTheirTermsInOrder) {
    for (const GivenRow& given : GIVEN_ROWS) {
        const QString key = QString::fromUtf8(given.key);
        SCOPED_TRACE(key.toStdString());
        const QStringList* terms = mapping().find(key);
        ASSERT_NE(terms, nullptr);
        const QStringList expected = to_list(given.terms);
        if (key == OPEN_ENDED_ROW) {
            EXPECT_EQ(terms->mid(0, expected.size()), expected);
            EXPECT_GT(terms->size(), expected.size()) << "further library names are missing";
        } else {
            EXPECT_EQ(*terms, expected);
        }
    }
}

TEST(Dictionary, TermFiguresMatchTheTable) {
    int entries = 0;
    std::map<int, int> rows_by_size;
    for (const MappingRow& row : mapping().rows()) {
        entries += int(row.terms.size());
        ++rows_by_size[int(row.terms.size())];
    }
    const std::map<QString, int> per_term = rows_per_term();
    const auto shared = std::count_if(per_term.begin(), per_term.end(),
                                      [](const auto& item) { return item.second > 1; });

    EXPECT_EQ(mapping().rows().size(), 434u);
    EXPECT_EQ(entries, 1128);
    EXPECT_EQ(per_term.size(), 611u);
    EXPECT_EQ(shared, 240);
    EXPECT_EQ(per_term.at(QStringLiteral("ambient")), 15);
    EXPECT_EQ(per_term.at(QStringLiteral("cinematic")), 13);
    const std::map<int, int> expected_sizes{{1, 104}, {2, 134}, {3, 116}, {4, 32}, {5, 25},
                                            {6, 17},  {7, 3},   {8, 1},   {9, 1},  {15, 1}};
    EXPECT_EQ(rows_by_size, expected_sizes);
    EXPECT_EQ(mapping().find(QStringLiteral("失真"))->size(), 15);
    EXPECT_EQ(mapping().find(QStringLiteral("空灵的人声"))->size(), 9);
    EXPECT_EQ(mapping().find(QStringLiteral("温暖的弦乐"))->size(), 8);
}

TEST(Dictionary, KeysHaveTheirForms) {
    QStringList chinese;
    QStringList latin;
    QStringList mixed;
    QStringList with_inner_space;
    for (const MappingRow& row : mapping().rows()) {
        const QString& key = row.key;
        EXPECT_EQ(key, lower_text(trim_text(key))) << key.toStdString();
        if (key.contains(QRegularExpression(QStringLiteral("\\s")))) with_inner_space.append(key);
        if (all_han(key)) {
            chinese.append(key);
            EXPECT_GE(key.size(), 1) << key.toStdString();
            EXPECT_LE(key.size(), 6) << key.toStdString();
        } else if (all_ascii(key)) {
            latin.append(key);
        } else {
            mixed.append(key);
        }
    }
    EXPECT_EQ(chinese.size(), 416);
    EXPECT_EQ(latin, (QStringList{"wurlitzer", "wurli", "pad", "lead", "pluck", "loop", "groove",
                                  "hiphop", "hip hop", "trap", "edm", "house", "techno", "lofi",
                                  "lo-fi", "808", "909"}));
    EXPECT_EQ(mixed, QStringList{QStringLiteral("冲击感的lead")});
    EXPECT_EQ(with_inner_space, QStringList{QStringLiteral("hip hop")});
}

TEST(Dictionary, TermsHaveTheirForms) {
    const QRegularExpression form(QStringLiteral("^[a-z0-9' -]+$"));
    QStringList with_apostrophe;
    for (const MappingRow& row : mapping().rows()) {
        SCOPED_TRACE(row.key.toStdString());
        EXPECT_FALSE(row.terms.isEmpty());
        EXPECT_EQ(QSet<QString>(row.terms.begin(), row.terms.end()).size(), row.terms.size())
            << "a term occurs twice in the row";
        for (const QString& term : row.terms) {
            EXPECT_TRUE(form.match(term).hasMatch()) << term.toStdString();
            EXPECT_EQ(term, trim_text(term)) << term.toStdString();
            EXPECT_LE(term.size(), 26) << term.toStdString();
            with_apostrophe.append(QStringList(term.count(QLatin1Char('\'')), term));
        }
    }
    EXPECT_EQ(with_apostrophe, QStringList{QStringLiteral("genesis children's choir")});
}

TEST(Dictionary, FifteenLatinKeysHoldThemselves) {
    QStringList holding;
    QStringList not_holding;
    for (const MappingRow& row : mapping().rows()) {
        if (!all_ascii(row.key)) continue;
        (row.terms.contains(row.key) ? holding : not_holding).append(row.key);
    }
    EXPECT_EQ(holding.size(), 15);
    EXPECT_EQ(not_holding, (QStringList{"wurli", "hiphop"}));
}

TEST(Dictionary, TriggerWordsAreKeysExceptFive) {
    // Category trigger words, then the texts the search intents test for.
    const QStringList trigger_words{
        "弦乐",  "小提琴",   "中提琴",   "大提琴",   "女声",  "男声", "人声",   "合唱",
        "吉他",  "电吉他",   "原声吉他", "失真吉他", "钢琴",  "电钢", "风琴",   "鼓组",
        "套鼓",  "架子鼓",   "流行鼓",   "摇滚鼓",   "鼓",    "战鼓", "战争鼓", "史诗鼓",
        "太鼓",  "预告片鼓", "古筝",     "古琴",     "琵琶",  "二胡", "国风",   "中国风",
        "铺底",  "合成器",   "lead",     "pad",      "pluck", "音效", "转场",   "冲击",
        "riser", "fx",       "温暖",     "strings"};
    QStringList no_keys;
    for (const QString& word : trigger_words) {
        if (!mapping().contains(word)) no_keys.append(word);
    }
    // "strings" is tested by the warm-strings intent beside "弦乐"; it is no key either.
    EXPECT_EQ(no_keys, (QStringList{"架子鼓", "史诗鼓", "预告片鼓", "riser", "fx", "strings"}));
}

TEST(Dictionary, PresetsFindTheirRows) {
    const QStringList presets{
        "明亮的钢琴", "温暖的钢琴", "电影钢琴", "氛围钢琴",   "温暖的弦乐", "史诗弦乐", "短弦",
        "长弦",       "史诗铜管",   "电影铜管", "柔和的木管", "中国笛子",   "失真吉他", "清音吉他",
        "原声吉他",   "鼓组",       "流行鼓",   "战争鼓",     "太鼓",       "女声",     "男声",
        "史诗合唱",   "古筝",       "古琴",     "琵琶",       "二胡",       "合成铺底", "合成主音",
        "梦幻合成器", "转场音效",   "低频冲击", "科幻音效"};
    ASSERT_EQ(presets.size(), 32);
    QStringList without_row;
    for (const QString& preset : presets) {
        if (!mapping().contains(preset)) without_row.append(preset);
    }
    EXPECT_EQ(without_row,
              (QStringList{"柔和的木管", "中国笛子", "梦幻合成器", "转场音效", "科幻音效"}));
    // After normalisation "温暖的弦乐" reads "温暖弦乐" (a key) and "温暖的钢琴" reads "温暖钢琴".
    EXPECT_TRUE(mapping().contains(QStringLiteral("温暖弦乐")));
    EXPECT_FALSE(mapping().contains(QStringLiteral("温暖钢琴")));
}

TEST(Dictionary, NineKeysHoldAnAliasSource) {
    const QStringList alias_sources{"温暖的",   "暖的", "女孩子声音", "女性人声",
                                    "女性声音", "男生", "男性人声",   "男人声"};
    QStringList holding;
    for (const MappingRow& row : mapping().rows()) {
        for (const QString& source : alias_sources) {
            if (row.key.contains(source)) {
                holding.append(row.key);
                break;
            }
        }
    }
    EXPECT_EQ(holding, (QStringList{"温暖的弦乐", "女性声音", "女性人声", "男生", "男性人声",
                                    "独男人声", "温暖的", "温暖的钢琴", "温暖的贝斯"}));
}

TEST(Dictionary, FindMatchesWholeKeysOnly) {
    struct Case {
        const char* text;
        std::optional<QStringList> terms;  // nullopt: no key
    };
    const Case cases[] = {
        {"史诗弦乐组", std::nullopt},
        {"史诗弦", std::nullopt},
        {"史诗弦乐", QStringList{"epic strings", "cinematic strings", "trailer strings"}},
        {"Lofi", std::nullopt},
        {"LOFI", std::nullopt},
        {" lofi", std::nullopt},
        {"lofi\u3000", std::nullopt},
        {"lofi", QStringList{"lofi", "lo-fi"}},
        {"lo-fi", QStringList{"lofi", "lo-fi"}},
        {"hip hop", QStringList{"hip hop", "trap", "boom bap"}},
        {"hiphop", QStringList{"hip hop", "trap", "boom bap"}},
        {"hip", std::nullopt},
        {"冲击感的lead", QStringList{"punchy lead", "impactful lead", "aggressive lead",
                                     "synth lead", "sharp lead"}},
        {"冲击感的LEAD", std::nullopt},
        {"lead", QStringList{"lead", "synth lead"}},
        {"女生", QStringList{"female vocal", "solo female", "soprano", "alto"}},
        {"温暖的", QStringList{"warm", "soft", "gentle"}},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(text.toStdString());
        const QStringList* found = mapping().find(text);
        EXPECT_EQ(mapping().contains(text), found != nullptr);
        if (c.terms) {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, *c.terms);
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
}

TEST(Dictionary, FindGivesEachRowsOwnTerms) {
    for (const MappingRow& row : mapping().rows()) {
        EXPECT_EQ(mapping().find(row.key), &row.terms) << row.key.toStdString();
    }
}

}  // namespace
}  // namespace tembrio
