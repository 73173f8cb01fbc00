/*
 * Checks the form of element paths without evaluating them. KindOf picks the kind from the leading
 * slashes. Validate walks the steps with ReadName and ReadPredicate, which both move a shared
 * pointer past what they accept and leave it on the first unit they refuse. LeadingNameLength
 * measures only the first step's name.
 */
#include "xml/XmlPathParser.h"

#include "xml/XmlChars.h"

namespace {

const char kNameEnds[] = " =/[]";

// Reads a name from p; returns the units read.
size_t ReadName(const WCHAR*& p)
{
    const WCHAR* s = p;
    while (*p && !XmlIsOneOf(*p, kNameEnds))
        ++p;
    return static_cast<size_t>(p - s);
}

// One predicate after "[": position, @attribute[=value] or name; then "]".
bool ReadPredicate(const WCHAR*& p)
{
    // A position must start with 1 to 9, so "[0]" fails; the digits after the first may be any.
    if (*p >= '1' && *p <= '9') {
        while (*p >= '0' && *p <= '9')
            ++p;
    } else if (*p == '@') {
        ++p;
        if (ReadName(p) == 0)
            return false;
        if (*p == '=') {
            ++p;
            if (*p == '\'' || *p == '"') {
                WCHAR quote = *p++;
                while (*p && *p != quote)
                    ++p;
                if (!*p)
                    return false;
                ++p;
            } else {
                // An unquoted value runs up to "]", so it may hold blanks or slashes, as in "[@x=a
                // b]".
                while (*p && *p != ']')
                    ++p;
            }
        }
    } else if (ReadName(p) == 0) {
        return false;
    }
    if (*p != ']')
        return false;
    ++p;
    return true;
}

}  // namespace

XmlPathParser::Kind XmlPathParser::KindOf(const WCHAR* path)
{
    if (!path || !*path)
        return None;
    if (path[0] == '/')
        return path[1] == '/' ? Anywhere : FromRoot;
    return Relative;
}

bool XmlPathParser::Validate(const WCHAR* path)
{
    Kind kind = KindOf(path);
    if (kind == None)
        return true;
    const WCHAR* p = path + (kind == Anywhere ? 2 : kind == FromRoot ? 1 : 0);
    int steps = 0;
    while (true) {
        if (ReadName(p) == 0)
            return false;
        ++steps;
        // A path from anywhere takes one step only: "//a" is valid, while "//a/b" fails at its
        // second name.
        if (kind == Anywhere && steps > 1)
            return false;
        if (*p == '[' && !ReadPredicate(++p))
            return false;
        if (!*p)
            return true;
        if (*p != '/')
            return false;
        ++p;
        // An attribute step must end the path: "a/@x" is valid, but "a/@x/b" and "a/@" fail.
        if (*p == '@') {
            ++p;
            return ReadName(p) > 0 && !*p;
        }
    }
}

size_t XmlPathParser::LeadingNameLength(const WCHAR* path)
{
    const WCHAR* p = path;
    return path ? ReadName(p) : 0;
}
