/*
 * Builds every text the demo server sends about places, weather and warnings as compact JSON
 * written by hand, so keys come out in a fixed order. Weather is computed, not stored. A
 * latitude-and-season model gives a day's mean temperature. MD5-based noise, keyed on the place,
 * the day or hour and a purpose word, turns the same inputs into the same codes, wind and humidity
 * each time. The catalogue and warning kinds are function-local statics, so pointers from findArea
 * stay valid for the life of the program. makeWarning builds a Warning value once, and warningText
 * renders it separately.
 */
#include "demodata.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtMath>

namespace demo {

namespace {

// Used by both the weather "updated" field and the warning "issued" field, so the two stamps share
// one layout.
const char* const stampFormat = "yyyy-MM-dd hh:mm:ss";

// A number written as the catalogue writes it: at most four decimals, no trailing zeros.
QByteArray jsonNumber(double value)
{
    // Four fixed decimals first, then trailing zeros and a bare point are chopped: 10.5 gives
    // 10.5000 then 10.5, and 3 gives 3.0000 then 3. The contains('.') test stops the loop once the
    // point is gone, so a whole number such as 30 keeps its zero.
    QByteArray text = QByteArray::number(value, 'f', 4);
    while (text.contains('.') && (text.endsWith('0') || text.endsWith('.')))
        text.chop(1);
    return text;
}

// A small writer for compact JSON objects whose keys keep the order they are written in.
class ObjectWriter
{
public:
    ObjectWriter& text(const char* key, const QString& value) { return raw(key, jsonString(value)); }
    ObjectWriter& number(const char* key, double value) { return raw(key, jsonNumber(value)); }
    ObjectWriter& raw(const char* key, const QByteArray& json)
    {
        // out starts as "{", so a size above one means a member is already written and a comma is
        // needed. Keys go through jsonString, so they are quoted and escaped like values.
        out += (out.size() > 1 ? "," : "") + jsonString(QString::fromLatin1(key)) + ':' + json;
        return *this;
    }
    QByteArray done() const { return out + '}'; }

private:
    QByteArray out = "{";
};

// A stable pseudo-random number in [0, 1) for `seed`.
double noise(const QString& seed)
{
    // The first four digest bytes are packed big-endian into 32 bits and divided by 2^32, so the
    // result is at least 0 and always below 1. Equal seeds give equal numbers, which is why
    // callers prefix words such as "code" or "wind": the same place and day then give different
    // draws.
    const QByteArray hash = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Md5);
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(hash.at(i));
    return value / 4294967296.0;
}

// Mean temperature of a place on a day: warmer in the south and in summer, with more swing in
// the north.
double meanTemperature(const Area& area, const QDate& date)
{
    // Worked for Beijing at latitude 39.9042: yearly = 24 - 19.9042 × 0.55 ≈ 13.05 and swing = 4 +
    // 21.9042 × 0.55 ≈ 16.05, so the seasonal mean runs from about -3 to 29. For Sanya at 18.2528,
    // yearly ≈ 24.96 and swing only ≈ 4.14.
    const double yearly = 24.0 - (area.lat - 20.0) * 0.55;
    const double swing = 4.0 + qMax(0.0, area.lat - 18.0) * 0.55;
    // The phase is zero on day 200, so the cosine peaks there and bottoms out half a year later.
    // The noise term then shifts the result by up to 3 degrees either way.
    const double phase = 2 * M_PI * (date.dayOfYear() - 200) / 365.25;
    return yearly + swing * qCos(phase) + (noise(area.areaid + date.toString(Qt::ISODate)) - 0.5) * 6;
}

// The weather code of a place on a day, snow in place of rain below freezing.
int dayCode(const Area& area, const QDate& date, double mean)
{
    // Entries are weatherName indices, and repeats weight the draw: 0 and 1 each fill three of the
    // fourteen rain slots.
    static const int rainy[] = {0, 0, 0, 1, 1, 1, 2, 3, 7, 8, 4, 9, 18, 53};
    static const int snowy[] = {0, 0, 1, 1, 2, 13, 14, 15, 0, 1};
    const double pick = noise(QStringLiteral("code") + area.areaid + date.toString(Qt::ISODate));
    // Below 1 degree the snow table is used. Since pick is below 1, pick × size stays below the
    // size and the index is in range: pick 0.5 gives rain index 7.
    if (mean < 1)
        return snowy[int(pick * (sizeof snowy / sizeof *snowy))];
    return rainy[int(pick * (sizeof rainy / sizeof *rainy))];
}

QString temperatureText(double value)
{
    // qRound rounds to the nearest whole degree, e.g. 12.5 becomes 13 and 12.4 becomes 12.
    return QString::number(qRound(value));
}

QByteArray forecastDay(const Area& area, const QDate& date)
{
    // High and low are the mean plus and minus 5. The code is seeded like the current weather's,
    // so today's entry shows the same weather as the current reading.
    const double mean = meanTemperature(area, date);
    const int code = dayCode(area, date, mean);
    return ObjectWriter()
        .text("date", date.toString(Qt::ISODate))
        .text("icon", QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0')))
        .text("text", weatherName(code))
        .text("high", temperatureText(mean + 5))
        .text("low", temperatureText(mean - 5))
        .done();
}

QString windText(const Area& area, const QDateTime& now)
{
    static const char* const directions[] = {"北风", "东北风", "东风", "东南风", "南风", "西南风", "西风", "西北风"};
    const double pick = noise(QStringLiteral("wind") + area.areaid + now.toString(QStringLiteral("yyyyMMddhh")));
    // One pick drives both parts: the direction index is pick × 8 (0 to 7), and the force is 1 +
    // int(pick × 40) % 5 (1 to 5). Pick 0.3 gives index 2 and force 1 + 12 % 5 = 3. The seed holds
    // the hour, so wind changes at most hourly.
    return QString::fromUtf8(directions[int(pick * 8)]) + QStringLiteral(" %1级").arg(1 + int(pick * 40) % 5);
}

QByteArray weatherObject(const Area& area, const QDateTime& now, int code, bool debug)
{
    const QDate today = now.date();
    const double mean = meanTemperature(area, today);
    // Adds a daily swing of ±5 degrees: zero at 9 and 21 o'clock, +5 at 15 and -5 at 3.
    const double daily = 5 * qSin(2 * M_PI * (now.time().hour() - 9) / 24.0);
    QByteArray forecast = "[";
    // Debug replies skip this loop, leaving the forecast as [].
    for (int day = 0; day < 7 && !debug; ++day)
        forecast += (day ? "," : "") + forecastDay(area, today.addDays(day));
    forecast += ']';
    // int of a value below 65 gives 0 to 64, so humidity runs from 25 to 89 and stays fixed for
    // the day.
    const int humidity = 25 + int(noise(QStringLiteral("humidity") + area.areaid + today.toString()) * 65);
    ObjectWriter weather;
    // "updated" drops minutes and seconds, so it stays the same within an hour.
    weather.text("areaid", area.areaid)
        .text("name", area.name)
        .number("lat", area.lat)
        .number("lng", area.lng)
        .text("t", temperatureText(mean + daily))
        .text("icon", QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0')))
        .text("text", weatherName(code))
        .text("wind", windText(area, now))
        .text("humidity", QString::number(humidity))
        .text("updated", QDateTime(today, QTime(now.time().hour(), 0)).toString(QLatin1String(stampFormat)))
        .raw("forecast", forecast);
    if (debug)
        weather.raw("debug", "true");
    return weather.done();
}

// Pairs a warning kind code with its story, which must contain %1 for the caller's span.
struct KindStory
{
    const char* code;
    const char* text;
};

// What each kind of warning says, with %1 for the time span.
QString warningStory(const QString& kind)
{
    static const KindStory stories[] = {
        {"01",
            "预计%1内将受台风影响，平均风力可达10级以上，并伴有强降雨。请停止户外集体活动，"
            "加固门窗和临时搭建物，危险地带人员撤离到安全场所。"},
        {"02",
            "预计%1内降雨量将达50毫米以上，或已达50毫米以上且降雨可能持续。请注意防范城市内涝、"
            "山洪和地质灾害，驾车避开积水路段。"},
        {"03",
            "预计%1内降雪量将达10毫米以上，或已达10毫米以上且降雪持续。请注意道路结冰，"
            "减少外出，做好农牧业防寒保暖。"},
        {"04",
            "预计%1内最低气温将下降10℃以上，并伴有6级以上大风。请注意添衣保暖，"
            "做好防寒防冻准备。"},
        {"05",
            "预计%1内平均风力可达8级以上，阵风10级以上。请关好门窗，远离广告牌和临时搭建物，"
            "停止高空和水上作业。"},
        {"07",
            "预计%1内最高气温将升至37℃以上。请避免在高温时段进行户外活动，注意防暑降温，"
            "老人、儿童和体弱者尤需注意。"},
        {"09",
            "预计%1内将发生雷电活动，并伴有短时强降水和阵风。请尽量留在室内，"
            "切勿在树下、电杆下避雨，关闭不必要的电器。"},
        {"12",
            "预计%1内将出现能见度小于200米的浓雾。驾车请打开雾灯，减速慢行，"
            "机场、高速公路和轮渡码头请注意交通安全。"},
        {"13",
            "预计%1内将出现能见度小于2000米的霾，空气质量差。请减少户外活动，"
            "外出时佩戴口罩，老人和呼吸道疾病患者尽量留在室内。"},
    };
    // Kinds without a story here, such as 06 or 14, fall to the generic sentence below. For a code
    // missing from warningKinds, kindName gives an empty name.
    for (const KindStory& story : stories) {
        if (kind == QLatin1String(story.code))
            return QString::fromUtf8(story.text);
    }
    return QStringLiteral("预计%1内将出现") + kindName(kind) + QStringLiteral("天气，请注意防范，关注最新预报。");
}

} // namespace

const QVector<Area>& catalogue()
{
    // findArea returns the first match, so each areaid must appear only once here.
    static const QVector<Area> areas = {
        {QStringLiteral("101010100"), QStringLiteral("北京"), QStringLiteral("北京"), 39.9042, 116.4074},
        {QStringLiteral("101020100"), QStringLiteral("上海"), QStringLiteral("上海"), 31.2304, 121.4737},
        {QStringLiteral("101030100"), QStringLiteral("天津"), QStringLiteral("天津"), 39.0842, 117.2009},
        {QStringLiteral("101040100"), QStringLiteral("重庆"), QStringLiteral("重庆"), 29.5630, 106.5516},
        {QStringLiteral("101050101"), QStringLiteral("哈尔滨"), QStringLiteral("黑龙江"), 45.8038, 126.5350},
        {QStringLiteral("101060101"), QStringLiteral("长春"), QStringLiteral("吉林"), 43.8171, 125.3235},
        {QStringLiteral("101070101"), QStringLiteral("沈阳"), QStringLiteral("辽宁"), 41.8057, 123.4315},
        {QStringLiteral("101070201"), QStringLiteral("大连"), QStringLiteral("辽宁"), 38.9140, 121.6147},
        {QStringLiteral("101080101"), QStringLiteral("呼和浩特"), QStringLiteral("内蒙古"), 40.8424, 111.7490},
        {QStringLiteral("101090101"), QStringLiteral("石家庄"), QStringLiteral("河北"), 38.0428, 114.5149},
        {QStringLiteral("101100101"), QStringLiteral("太原"), QStringLiteral("山西"), 37.8706, 112.5489},
        {QStringLiteral("101110101"), QStringLiteral("西安"), QStringLiteral("陕西"), 34.3416, 108.9398},
        {QStringLiteral("101120101"), QStringLiteral("济南"), QStringLiteral("山东"), 36.6512, 117.1201},
        {QStringLiteral("101120201"), QStringLiteral("青岛"), QStringLiteral("山东"), 36.0671, 120.3826},
        {QStringLiteral("101130101"), QStringLiteral("乌鲁木齐"), QStringLiteral("新疆"), 43.8256, 87.6168},
        {QStringLiteral("101140101"), QStringLiteral("拉萨"), QStringLiteral("西藏"), 29.6500, 91.1000},
        {QStringLiteral("101150101"), QStringLiteral("西宁"), QStringLiteral("青海"), 36.6171, 101.7782},
        {QStringLiteral("101160101"), QStringLiteral("兰州"), QStringLiteral("甘肃"), 36.0611, 103.8343},
        {QStringLiteral("101170101"), QStringLiteral("银川"), QStringLiteral("宁夏"), 38.4872, 106.2309},
        {QStringLiteral("101180101"), QStringLiteral("郑州"), QStringLiteral("河南"), 34.7466, 113.6254},
        {QStringLiteral("101190101"), QStringLiteral("南京"), QStringLiteral("江苏"), 32.0603, 118.7969},
        {QStringLiteral("101190401"), QStringLiteral("苏州"), QStringLiteral("江苏"), 31.2990, 120.5853},
        {QStringLiteral("101200101"), QStringLiteral("武汉"), QStringLiteral("湖北"), 30.5928, 114.3055},
        {QStringLiteral("101210101"), QStringLiteral("杭州"), QStringLiteral("浙江"), 30.2741, 120.1551},
        {QStringLiteral("101220101"), QStringLiteral("合肥"), QStringLiteral("安徽"), 31.8206, 117.2272},
        {QStringLiteral("101230101"), QStringLiteral("福州"), QStringLiteral("福建"), 26.0745, 119.2965},
        {QStringLiteral("101230201"), QStringLiteral("厦门"), QStringLiteral("福建"), 24.4798, 118.0894},
        {QStringLiteral("101240101"), QStringLiteral("南昌"), QStringLiteral("江西"), 28.6820, 115.8579},
        {QStringLiteral("101250101"), QStringLiteral("长沙"), QStringLiteral("湖南"), 28.2282, 112.9388},
        {QStringLiteral("101260101"), QStringLiteral("贵阳"), QStringLiteral("贵州"), 26.6470, 106.6302},
        {QStringLiteral("101270101"), QStringLiteral("成都"), QStringLiteral("四川"), 30.5728, 104.0668},
        {QStringLiteral("101280101"), QStringLiteral("广州"), QStringLiteral("广东"), 23.1291, 113.2644},
        {QStringLiteral("101280601"), QStringLiteral("深圳"), QStringLiteral("广东"), 22.5431, 114.0579},
        {QStringLiteral("101290101"), QStringLiteral("昆明"), QStringLiteral("云南"), 24.8801, 102.8329},
        {QStringLiteral("101300101"), QStringLiteral("南宁"), QStringLiteral("广西"), 22.8170, 108.3665},
        {QStringLiteral("101310101"), QStringLiteral("海口"), QStringLiteral("海南"), 20.0440, 110.1999},
        {QStringLiteral("101310201"), QStringLiteral("三亚"), QStringLiteral("海南"), 18.2528, 109.5119},
        {QStringLiteral("101320101"), QStringLiteral("香港"), QStringLiteral("香港"), 22.3193, 114.1694},
        {QStringLiteral("101330101"), QStringLiteral("澳门"), QStringLiteral("澳门"), 22.1987, 113.5439},
        {QStringLiteral("101340101"), QStringLiteral("台北"), QStringLiteral("台湾"), 25.0330, 121.5654},
    };
    return areas;
}

const QVector<Kind>& warningKinds()
{
    static const QVector<Kind> kinds = {
        {QStringLiteral("01"), QStringLiteral("台风")},
        {QStringLiteral("02"), QStringLiteral("暴雨")},
        {QStringLiteral("03"), QStringLiteral("暴雪")},
        {QStringLiteral("04"), QStringLiteral("寒潮")},
        {QStringLiteral("05"), QStringLiteral("大风")},
        {QStringLiteral("06"), QStringLiteral("沙尘暴")},
        {QStringLiteral("07"), QStringLiteral("高温")},
        {QStringLiteral("08"), QStringLiteral("干旱")},
        {QStringLiteral("09"), QStringLiteral("雷电")},
        {QStringLiteral("10"), QStringLiteral("冰雹")},
        {QStringLiteral("11"), QStringLiteral("霜冻")},
        {QStringLiteral("12"), QStringLiteral("大雾")},
        {QStringLiteral("13"), QStringLiteral("霾")},
        {QStringLiteral("14"), QStringLiteral("道路结冰")},
    };
    return kinds;
}

const Area* findArea(const QString& areaid)
{
    // Returns the address of an element of the static catalogue, so the pointer outlives the call.
    for (const Area& area : catalogue()) {
        if (area.areaid == areaid)
            return &area;
    }
    return nullptr;
}

QString weatherName(int code)
{
    static const char* const names[] = {"晴", "多云", "阴", "阵雨", "雷阵雨", "雷阵雨伴有冰雹", "雨夹雪", "小雨",
        "中雨", "大雨", "暴雨", "大暴雨", "特大暴雨", "阵雪", "小雪", "中雪", "大雪", "暴雪", "雾", "冻雨", "沙尘暴",
        "小到中雨", "中到大雨", "大到暴雨", "暴雨到大暴雨", "大暴雨到特大暴雨", "小到中雪", "中到大雪", "大到暴雪",
        "浮尘", "扬沙", "强沙尘暴", "浓雾", "雪"};
    // Codes 0 to 33 index the table directly. Beyond the table, only 53 has a name; every other
    // code, negatives included, yields an empty string, which weatherDebugText treats as unknown.
    if (code >= 0 && code < int(sizeof names / sizeof *names))
        return QString::fromUtf8(names[code]);
    return code == 53 ? QStringLiteral("霾") : QString();
}

QString kindName(const QString& code)
{
    for (const Kind& kind : warningKinds()) {
        if (kind.code == code)
            return kind.name;
    }
    return QString();
}

QString levelName(int level)
{
    // Only levels 1 to 3 get their own names; every other value, including 0 and negatives, takes
    // the default.
    switch (level) {
    case 1:
        return QStringLiteral("蓝色");
    case 2:
        return QStringLiteral("黄色");
    case 3:
        return QStringLiteral("橙色");
    default:
        return QStringLiteral("红色");
    }
}

QByteArray jsonString(const QString& text)
{
    // Lets QJsonDocument do the escaping: a one-element array prints compactly as ["ab"], and
    // dropping the first and last byte leaves "ab" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray jsonStringArray(const QStringList& texts)
{
    QByteArray out = "[";
    for (int i = 0; i < texts.size(); ++i)
        out += (i ? "," : "") + jsonString(texts.at(i));
    return out + ']';
}

QByteArray initData()
{
    // Each array is closed with "]" only when handed to raw below, giving keys areas then
    // emergencies.
    QByteArray areas = "[";
    for (const Area& area : catalogue()) {
        areas += (areas.size() > 1 ? "," : "")
            + ObjectWriter()
                  .text("areaid", area.areaid)
                  .text("name", area.name)
                  .text("province", area.province)
                  .number("lat", area.lat)
                  .number("lng", area.lng)
                  .done();
    }
    QByteArray kinds = "[";
    for (const Kind& kind : warningKinds())
        kinds += (kinds.size() > 1 ? "," : "") + ObjectWriter().text("code", kind.code).text("name", kind.name).done();
    return ObjectWriter().raw("areas", areas + ']').raw("emergencies", kinds + ']').done();
}

QByteArray placeText(const Area& area)
{
    return ObjectWriter()
        .text("areaid", area.areaid)
        .text("name", area.name)
        .number("lat", area.lat)
        .number("lng", area.lng)
        .done();
}

QByteArray subscriptionList(const QVector<Area>& areas)
{
    QByteArray out = "[";
    for (int i = 0; i < areas.size(); ++i)
        out += (i ? "," : "") + placeText(areas.at(i));
    return out + ']';
}

QByteArray weatherText(const Area& area, const QDateTime& now)
{
    const double mean = meanTemperature(area, now.date());
    return weatherObject(area, now, dayCode(area, now.date(), mean), false);
}

QByteArray weatherDebugText(const Area& area, const QDateTime& now, int debugCode)
{
    // A code weatherName cannot name becomes 0, so icon and text never go empty: 40 turns into 0,
    // while 53 stays 53.
    const int code = weatherName(debugCode).isEmpty() ? 0 : debugCode;
    return weatherObject(area, now, code, true);
}

QByteArray warningSubscriptionText(const QStringList& areas, const QStringList& kinds)
{
    return ObjectWriter().raw("areas", jsonStringArray(areas)).raw("emergencies", jsonStringArray(kinds)).done();
}

Warning makeWarning(const Area& area, const QString& kind, int level, const QDateTime& issued)
{
    Warning warning;
    // The id joins areaid, kind and the issue time to the second, so warnings of one kind for one
    // place differ only across seconds.
    warning.id = QStringLiteral("W-%1-%2-%3").arg(area.areaid, kind, issued.toString(QStringLiteral("yyyyMMddhhmmss")));
    warning.area = area;
    warning.kind = kind;
    warning.level = level;
    warning.title
        = area.name + QStringLiteral("气象台发布") + kindName(kind) + levelName(level) + QStringLiteral("预警信号");
    // Level 3 or higher speaks of 6 hours, lower levels of 24; arg fills the story's %1 with it.
    const QString span = level >= 3 ? QStringLiteral("6小时") : QStringLiteral("24小时");
    warning.text = area.name + QStringLiteral("气象台") + issued.toString(QStringLiteral("M月d日h时m分"))
        + QStringLiteral("发布") + kindName(kind) + levelName(level) + QStringLiteral("预警信号：")
        + warningStory(kind).arg(span);
    warning.issued = issued;
    return warning;
}

QByteArray warningText(const Warning& warning)
{
    // level goes through number, so it is a bare JSON number such as 3, while every other field is
    // a string.
    return ObjectWriter()
        .text("id", warning.id)
        .text("areaid", warning.area.areaid)
        .text("name", warning.area.name)
        .text("kind", warning.kind)
        .number("level", warning.level)
        .text("title", warning.title)
        .text("text", warning.text)
        .text("issued", warning.issued.toString(QLatin1String(stampFormat)))
        .done();
}

QByteArray cancellationText(const QString& id)
{
    // cancel is written raw, so it is the JSON literal true, not a string.
    return ObjectWriter().text("id", id).raw("cancel", "true").done();
}

} // namespace demo
