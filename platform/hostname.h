// Address text and name resolution for the programs that may not open sockets of their own
// (the settings program: its network work runs inside the component).
#pragma once

#include <string>
#include <string_view>

namespace tessary {

// Resolves `name` (UTF-8) to its first IPv4 address as "a.b.c.d" (passive
// flag, IPv4, stream socket, protocol 0). False for an empty name, a name
// the resolver refuses, or an answer without addresses.
bool ResolveHostIPv4(const std::string& name, std::string* dotted);

// Whether `text` is a numeric address that needs no name resolution: the
// one check of the caster screen and of the correction sources.
// - IPv4: exactly four decimal numbers of one to three digits, each at most
//   255, joined by dots, with nothing before, between or after them (no
//   sign, no blank, no fifth part, no trailing text; no short, octal or hex
//   forms such as "127.1", "0x7f.0.0.1", "1.2.3.0004").
// - IPv6: the textual forms of inet_pton (also with a dotted IPv4 tail),
//   except the unspecified address ("::"), optionally followed by "%" and
//   the name of an existing network interface ("fe80::1%eth0"); no
//   brackets, no blank.
bool IsNumericAddress(std::u16string_view text);

}  // namespace tessary
