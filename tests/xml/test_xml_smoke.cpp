#include <gtest/gtest.h>

#include "tests/xml/xml_test_util.h"
#include "xml/CXmlDoc.h"

TEST(XmlSmoke, WriterThenReader)
{
    CXmlDoc doc;
    doc.AssignText(u"");
    doc.AssignText(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    ASSERT_EQ(1, doc.AppendElement(u"Config", nullptr, 0));
    ASSERT_EQ(1, doc.Descend());
    ASSERT_EQ(1, doc.AppendElement(u"Port", nullptr, 0));
    ASSERT_EQ(1, doc.AppendElement(u"Baud", u"115200", XmlAddAsChild));
    ASSERT_EQ(1, doc.AppendElement(u"Name", u"COM1", XmlAddAsChild));
    ASSERT_EQ(1, doc.Ascend());
    EXPECT_EQ(U8(doc.Text()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n<Port>\r\n<Baud>115200</Baud>\r\n<Name>COM1</Name>\r\n</Port>\r\n</Config>\r\n");
    CXmlDoc r(doc.Text().c_str());
    EXPECT_EQ(1, r.IsSoundDocument()) << U8(r.Results());
    ASSERT_EQ(1, r.SeekElement(u"Config"));
    ASSERT_EQ(1, r.Descend());
    ASSERT_EQ(1, r.SeekElement(u"Port"));
    ASSERT_EQ(1, r.SeekChild(u"Baud"));
    EXPECT_EQ(U8(r.ChildText()), "115200");
    ASSERT_EQ(1, r.SeekChild(u"Name"));
    EXPECT_EQ(U8(r.ChildText()), "COM1");
}
