#include "platform/ui/StringTable.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/files.h"
#include "platform/text.h"

namespace tessary::ui {
namespace {

struct BuiltIn {
    int id;
    const char* text;
};

// The program's own texts, by string number.
const BuiltIn kBuiltInStrings[] = {
    {106, "接收机属性"},  // terminal command: receiver properties
    {139, "未知"},        // fix quality: unknown
    {140, "搜星"},        // searching satellites
    {141, "单点"},        // single point
    {142, "伪差分"},      // pseudo-range differential
    {143, "差分"},        // differential
    {144, "浮动"},        // float
    {145, "WAAS"},
    {146, "固定"},    // fixed
    {149, "经度"},    // longitude
    {150, "纬度"},    // latitude
    {151, "椭球高"},  // ellipsoidal height
    {152, "HDOP"},
    {153, "VDOP"},
    {154, "PDOP"},
    {155, "HRMS"},
    {156, "VRMS"},
    {160, "定位状态"},                            // fix status
    {161, "请输入端口号"},                        // enter the port number
    {163, "IP地址无效，请重新输入"},              // invalid IP address
    {164, "请输入用户名"},                        // enter the user name
    {165, "提示"},                                // message box caption: note
    {166, "请输入密码"},                          // enter the password
    {167, "获取源列表失败"},                      // source table request failed
    {168, "获取源列表成功"},                      // source table received
    {170, "已登录"},                              // logged in
    {172, "未登录"},                              // not logged in
    {179, "当前端口不存在或已打开！"},            // port missing or already open
    {185, "串口未打开，请打开串口后发送数据！"},  // port not open
    {190, "请选择源列表"},                        // choose a mountpoint
    {196, "串口打开失败"},                        // serial port failed to open
    {197, "名称"},                                // list column: name
    {198, "协议"},                                // protocol
    {199, "地址"},                                // address
    {200, "端口"},                                // port
    {201, "序号"},                                // number
    {202, "后退"},                                // back
    {203, "信噪比"},                              // signal to noise
    {204, "精度"},                                // precision
    {205, "坐标"},                                // coordinates
    {206, "误差"},                                // error
    {207, "确定删除?"},                           // delete?
    {208, "串口"},                                // serial port
    {209, "蓝牙"},                                // Bluetooth
    {211, "NMEA_数据"},                           // NMEA data
    {212, "二进制数据"},                          // binary data
    {213, "保存成功!"},                           // saved
    {214, "设置成功!"},                           // settings applied
    {215, "GPS未连接!"},                          // receiver not connected
    {217, "已连接"},                              // connected
    {218, "未连接"},                              // not connected
    {219, "登录成功"},                            // login succeeded
    {220, "名称为空或已存在!"},                   // name empty or taken
    {222, "请先设置输出GGA数据"},                 // set up GGA output first
    {224, "复位"},                                // terminal commands: reset
    {225, "关闭"},                                // close
    {226, "主板信息"},                            // board information
    {227, "保存"},                                // save
    {228, "二进制"},                              // binary
    {229, "修改波特率"},                          // change baud rate
    {230, "SBAS"},
    {231, "BESTPOSB"},
    {232, "RANGECMPB"},
    {233, "PSRDOPB"},
    {234, "NMEA"},
    {235, "RT17"},
    {236, "POSTIME"},
    {237, "POS"},
    {238, "DELTA"},
    {239, "PDOP"},
    {240, "POSITION"},
    {241, "POSIGMA"},
    {242, "SCINFO"},
    {243, "INIT"},
    {244, "NMEA"},              // I/O tabs
    {245, "命令"},              // command
    {246, "停止"},              // stop
    {247, "继续"},              // continue
    {248, "修改波特率115200"},  // change baud rate to 115200
    {250, "升级板卡固件"},      // upgrade board firmware
    {251, "文件打开失败"},      // file failed to open
    {252, "升级固件将耗时几十分钟，期间不能进行其他操作，升级完必须重启手簿，是否确认要升级?"},
    {253, "板卡复位"},                      // board reset
    {254, "软件将复位板卡，确定继续吗？"},  // the board will be reset, continue?
    {256, "cmr outpurt"},                   // receiver options
    {257, "rtcm input"},
    {258, "rtcm output"},
    {259, "BinaryOutputsRt17"},
    {260, "moving base"},
    {261, "Measurements10Hz"},
    {262, "Measurements20Hz"},
    {263, "event markers"},
    {264, "DisableL2Output"},
    {265, "L2CsSupport"},
    {266, "DisableNmea"},
    {267, "DisableVrs"},
    {268, "RtcmDgpsOnly"},
    {269, "GPSL5SignalProcess"},
    {270, "SupportOmniStar"},
    {271, "DisablesEverestMultipath"},
    {272, "Glonass"},
    {273, "WebUiSupport"},
    {274, "HeadingModeOnly"},
    {275, "ForceCmr"},
    {276, "OnlyScrambledCmr"},
    {277, "DisableSbas"},
    {278, "DisableFtp"},
    {279, "DisableCmrxOutput"},
    {280, "DisableCmrxInput"},
    {281, "BeiDou"},
    {282, "Galileo"},
    {283, "ScrambleCmrx"},
    {284, "ScrambleCmrxOutput"},
    {285, "DisableVectorAntenna"},
    {286, "Qzss"},
    {287, "L1Rtk10Hz"},
    {288, "enable"},
    {289, "disable"},
    {291, "开启GLONASS"},  // GLONASS on
    {292, "关闭GLONASS"},  // GLONASS off
    {300, "ForceRtkPosition"},
    {301, "Kestrun 3.0"},     // product caption of message boxes
    {302, "CORS将会断开！"},  // the caster link will be closed
    {303, "重置板卡成功！"},  // board reset succeeded
    {304, "重置板卡失败！"},  // board reset failed
    {305, "cmr input"},
    {310, "原始数据保存失败，已停止保存！"},  // saving raw data failed and stopped
    {311, "设置保存失败!"},                   // the settings could not be saved
    {312, "程序将在此步骤完成后退出"},        // the program exits once this step is done
    {313, "程序退出中断了板卡固件升级"},      // the program's exit cut the firmware upgrade short
    {320, "程序仍在退出，请稍后再启动"},      // a start found the program still ending
};

struct Translation {
    std::mutex lock;
    std::map<int, std::u16string> strings;
    std::map<std::string, std::u16string> templates;
};

Translation& Loaded()
{
    static Translation translation;
    return translation;
}

std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 's': out += ' '; break;
        case '\\': out += '\\'; break;
        default:
            out += '\\';
            out += text[i];
            break;
        }
    }
    return out;
}

// A whole decimal number, nothing else.
bool ParseId(std::string_view text, int* id)
{
    if (text.empty() || text.size() > 9)
        return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    *id = ParseInt(text);
    return true;
}

}  // namespace

std::u16string BuiltInString(int id)
{
    for (const BuiltIn& entry : kBuiltInStrings) {
        if (entry.id == id)
            return Utf8ToUtf16(entry.text);
    }
    return {};
}

std::vector<int> BuiltInStringIds()
{
    std::vector<int> ids;
    for (const BuiltIn& entry : kBuiltInStrings)
        ids.push_back(entry.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::u16string LoadUiString(int id)
{
    {
        Translation& t = Loaded();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.strings.find(id);
        if (it != t.strings.end())
            return it->second;
    }
    return BuiltInString(id);
}

std::string LoadUiStringUtf8(int id) { return Utf16ToUtf8(LoadUiString(id)); }

bool FindTranslatedText(const std::string& key, std::u16string* text)
{
    Translation& t = Loaded();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.templates.find(key);
    if (it == t.templates.end())
        return false;
    if (text)
        *text = it->second;
    return true;
}

// The first of LC_ALL, LC_MESSAGES, LANG that is set and not empty; "" when none is.
static std::string_view UserLanguage()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

bool UserLanguageIsChinese() { return UserLanguage().substr(0, 2) == "zh"; }

bool UserLanguageIsCjk()
{
    const std::string_view language = UserLanguage().substr(0, 2);
    return language == "zh" || language == "ja" || language == "ko";
}

size_t LoadTranslationText(std::string_view text)
{
    std::map<int, std::u16string> strings;
    std::map<std::string, std::u16string> templates;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = Trim(line.substr(0, eq));
        std::u16string value = Utf8ToUtf16(Unescape(Trim(line.substr(eq + 1))));
        int id = 0;
        if (ParseId(key, &id)) {
            strings[id] = std::move(value);
        } else if (key.size() > 1 && key.front() == 'D') {
            templates[std::string(key)] = std::move(value);
        }
    }
    Translation& t = Loaded();
    std::lock_guard<std::mutex> guard(t.lock);
    t.strings = std::move(strings);
    t.templates = std::move(templates);
    return t.strings.size() + t.templates.size();
}

bool LoadTranslationFile(const std::string& path)
{
    std::string content;
    if (ReadWholeFile(path, content, kTranslationFileLimit) != 0)
        return false;
    LoadTranslationText(content);
    return true;
}

bool LoadTranslationForUserLanguage(const std::string& folder)
{
    if (UserLanguageIsChinese())
        return true;
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return LoadTranslationFile(path + kTranslationFileName);
}

void UnloadTranslation()
{
    Translation& t = Loaded();
    std::lock_guard<std::mutex> guard(t.lock);
    t.strings.clear();
    t.templates.clear();
}

}  // namespace tessary::ui
