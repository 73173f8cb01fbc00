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

// True for exactly four decimal numbers of one to three digits, each at
// most 255, joined by dots, with nothing before, between or after them (no
// sign, no blank, no fifth part, no trailing text).
bool IsDottedIPv4(std::u16string_view text);

}  // namespace tessary
