// Address text and name resolution for the programs that may not open sockets of their own
// (the settings program: its network work runs inside the component).
#pragma once

#include <string>
#include <string_view>

namespace tessary {

// Resolves the host name `name` (UTF-8) to its first IPv4 address as
// "a.b.c.d" (passive flag, IPv4, stream socket, protocol 0). A text in the
// shape of a number is never looked up: an IPv4 address of the rule of
// IsNumericAddress gives its canonical text (CanonicalAddress), and any
// other form that the resolver would read as a number by rules of its own
// (short, hexadecimal or octal: "127.1", "0x7f.0.0.1", "127.0.0.0010")
// gives false, so that no text reaches a host other than the one this
// rule reads. False also for an empty name, a name the resolver refuses,
// an answer without addresses, and a name that stands for the unspecified
// address 0.0.0.0 (in any of its forms, or as the resolver's answer).
bool ResolveHostIPv4(const std::string& name, std::string* dotted);

// The numeric addresses that need no name resolution, the one rule of the
// caster screen and of the correction sources:
// - IPv4: exactly four decimal numbers of one to three digits, each at most
//   255, joined by dots, with nothing before, between or after them (no
//   sign, no blank, no fifth part, no trailing text; no short or hex forms
//   and no part of four digits or more, such as "127.1", "0x7f.0.0.1",
//   "1.2.3.0004"). A leading zero changes nothing: every part is decimal,
//   "192.168.001.010" is 192.168.1.10, never an octal number. Not the
//   unspecified address 0.0.0.0 ("000.000.000.000", "0.0.0.00"), which a
//   socket connects to this machine.
// - IPv6: the textual forms of inet_pton (also with a dotted IPv4 tail),
//   except the unspecified address ("::") and the IPv4 one mapped
//   ("::ffff:0.0.0.0"), optionally followed by "%" and
//   the name of an existing network interface ("fe80::1%eth0"); no
//   brackets, no blank.
bool IsNumericAddress(std::u16string_view text);

// The address of `text` under the rule above, as the text that every
// socket of the program is given: IPv4 as four decimal numbers without
// leading zeros ("192.168.001.010" gives "192.168.1.10"), IPv6 as
// inet_ntop writes it followed by "%" and the zone when there is one
// ("FE80::0001%lo" gives "fe80::1%lo"). False, `canonical` untouched, for
// any other text.
bool CanonicalAddress(std::u16string_view text, std::string* canonical);

}  // namespace tessary
