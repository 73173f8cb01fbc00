// String table of the receiver component.
//
//   ids        texts of
//   101-109    GPS status (101-104 status 0-3, 109 status 4, 105-108 status 5-8)
//   110-116    fix quality: unknown, searching, single, float, WAAS, DGPS, fixed
//   117-120    DGPS status (117 none, 119 not operating, 120 operating)
//   121-137    error codes of the receiver and of the correction sources;
//              131 is also the correction workers' progress text and takes
//              one integer (the bytes received); 135 is the caption of the
//              NTRIP dialog's error boxes
//
// Dialog templates (platform/dialog_resource.h), in dialog units:
//   109  receiver properties: 1076 port list, 1077 baud list, 1078-1081
//        HDOP, VDOP, horizontal and vertical mask fields, OK and Cancel
#include <cstddef>
#include <iterator>

#include "platform/dialog_resource.h"
#include "platform/library.h"

namespace {

struct StringEntry {
    UINT id;
    const char16_t* text;
};

const StringEntry kStrings[] = {
    {101, u"未工作"},                  // NoOperation
    {102, u"等待GPS时间"},             // WaitingForGPSTime
    {103, u"等待卫星"},                // WaitingForSatellites
    {104, u"正在计算位置"},            // CalculatingPositions
    {105, u"HDOP超限"},                // HighHDOP
    {106, u"VDOP超限"},                // HighVDOP
    {107, u"平面精度超限"},            // HighHRMS
    {108, u"高程精度超限"},            // HighVRMS
    {109, u"文件模拟"},                // SimulationFromFile
    {110, u"未知"},                    // Unknow
    {111, u"搜星"},                    // SearchSat
    {112, u"单点"},                    // Single
    {113, u"浮动"},                    // Floating
    {114, u"WAAS"},                    // Waas
    {115, u"差分"},                    // Dif
    {116, u"固定"},                    // Fix
    {117, u"无差分源"},                // NoDGPSSource
    {118, u"差分状态"},                // heading of the DGPS status
    {119, u"差分未工作"},              // DGPSNotOperating
    {120, u"差分工作中"},              // DGPSOperating
    {121, u"服务器IP地址无效"},        // InvalidServerIP
    {122, u"服务器端口无效"},          // InvalidServerPort
    {123, u"创建网络连接失败"},        // CreateNetFailed
    {124, u"获取源列表失败"},          // GetMountpointsFailed
    {125, u"源节点无效"},              // InvalidMountpoint
    {126, u"用户名无效"},              // InvalidUserID
    {127, u"密码无效"},                // InvalidPassword
    {128, u"登录失败"},                // LoadFailed and its two variants
    {129, u"登录成功"},                // LoadSuccess
    {130, u"网络错误"},                // NetError
    {131, u"已接收差分数据：%d字节"},  // UpdataData, with the byte count
    {132, u"创建线程失败"},            // CreateThreadFailed
    {133, u"GPS未连接"},               // GPSDisconnected
    {134, u"未选择该差分源"},          // InternetDGSPSourceNoSelected
    {135, u"错误"},                    // NTRIP dialog: caption of its error boxes
    {136, u"未选择差分源"},            // NoDGPSSourceSelected
    {137, u"设备类型错误"},            // DeviceTypeError
};

const DialogItemResource kReceiverPropertyItems[] = {
    // id, kind, x, y, width, height, text, flags
    {-1, DIALOG_STATIC, 6, 9, 62, 10, u"串口：", 0},
    {1076, DIALOG_DROPDOWNLIST, 70, 7, 80, 13, u"", 0},
    {-1, DIALOG_STATIC, 6, 25, 62, 10, u"波特率：", 0},
    {1077, DIALOG_DROPDOWNLIST, 70, 23, 80, 13, u"", 0},
    {-1, DIALOG_STATIC, 6, 41, 62, 10, u"HDOP限值：", 0},
    {1078, DIALOG_EDIT, 70, 39, 80, 13, u"", 0},
    {-1, DIALOG_STATIC, 6, 57, 62, 10, u"VDOP限值：", 0},
    {1079, DIALOG_EDIT, 70, 55, 80, 13, u"", 0},
    {-1, DIALOG_STATIC, 6, 73, 62, 10, u"平面精度限值：", 0},
    {1080, DIALOG_EDIT, 70, 71, 80, 13, u"", 0},
    {-1, DIALOG_STATIC, 6, 89, 62, 10, u"高程精度限值：", 0},
    {1081, DIALOG_EDIT, 70, 87, 80, 13, u"", 0},
    {1, DIALOG_DEFPUSHBUTTON, 22, 108, 52, 16, u"确定", 0},  // IDOK
    {2, DIALOG_PUSHBUTTON, 84, 108, 52, 16, u"取消", 0},     // IDCANCEL
};

const DialogResource kDialogs[] = {
    {109, u"接收机属性", 158, 132, kReceiverPropertyItems, static_cast<UINT>(std::size(kReceiverPropertyItems))},
};

}  // namespace

extern "C" TESSARY_EXPORT const DialogResource* GetDialogResource(UINT id)
{
    for (const DialogResource& dialog : kDialogs)
        if (dialog.id == id)
            return &dialog;
    return nullptr;
}

extern "C" TESSARY_EXPORT const char16_t* GetStringResource(UINT id)
{
    for (const StringEntry& entry : kStrings)
        if (entry.id == id)
            return entry.text;
    return nullptr;
}
