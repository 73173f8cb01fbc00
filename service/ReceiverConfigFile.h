// Config.xml beside the program: the receiver's masks and two flags.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Config><ReceiverConfig>
//   <MaximumHDOPMask>100.0</MaximumHDOPMask>   largest acceptable HDOP
//   <MaximumVDOPMask>100.0</MaximumVDOPMask>   largest acceptable VDOP
//   <MaximumHMask>100.0</MaximumHMask>         horizontal precision [m]
//   <MaximumVMask>100.0</MaximumVMask>         vertical precision [m]
//   <ExecuteInit>1</ExecuteInit>               initialise the board on re-initialisation
//   <RegisterObject>1</RegisterObject>         stored flag, not consulted
//   </ReceiverConfig></Config>
//
// The file is read when a Receiver object is created and then written back
// in the writer's layout (a missing file is replaced by the defaults; an
// unusable one is first kept as Config.xml.bad, and left in place when that
// fails). Later changes of the masks are not written.
#pragma once

#include <cstddef>
#include <string>

#include "platform/wintypes.h"
#include "xml/CXmlDoc.h"

// The values that Config.xml sets, with the values the receiver core holds
// before any load.
struct ReceiverConfigValues {
    double hdopMask = 100.0;
    double vdopMask = 100.0;
    double hMask = 100.0;  // [m]
    double vMask = 100.0;  // [m]
    DWORD executeInit = 1;
    DWORD registerObject = 0;
};

class TESSARY_EXPORT ReceiverConfigFile {
public:
    // The file is read only when it is a regular file of at most this size;
    // anything else in its place (a FIFO or a device is never waited for) is
    // an unusable file, left where it is when it cannot be kept aside.
    static constexpr size_t kFileLimit = size_t{1} << 20;

    // Keeps the path and loads the document; a missing file or one that is
    // not a sound XML document is replaced in memory by BuildDefault.
    // Returns whether the file itself was used.
    bool Open(const std::u16string& path);
    // The default document: declaration, Config, ReceiverConfig and the six
    // keys with their default texts.
    void BuildDefault();
    // Reads the keys in file order. A key that is missing keeps the value
    // `values` held before; a mask without a number gives 0.0; a flag is 1
    // exactly when its text is "1".
    void ReadValues(ReceiverConfigValues& values);
    // Writes the document to the kept path. Returns whether it was written.
    bool Save();

    const CXmlDoc& Document() const { return m_doc; }

    // The whole cycle of an object's creation: open, read into `values`,
    // write back. A failed write (read-only folder) leaves the file as it
    // was and the values read in force.
    static void Load(const std::u16string& path, ReceiverConfigValues& values);

private:
    std::u16string m_path;
    CXmlDoc m_doc;
};
