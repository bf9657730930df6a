/*
 * Turns the writer's layout steps into no-ops; raw output is inherited.
 */
#pragma once

#include "Policies/JsonPrintPolicy.h"

// JSON without any white space: {"a":[1,2]}.
template <class CharType>
struct TCondensedJsonPrintPolicy : public TJsonPrintPolicy<CharType>
{
	static constexpr bool bPretty = false;

	// TJsonWriter calls these hooks without testing bPretty, so they must exist.
	static void WriteLineTerminator(FString*) {}
	static void WriteTabs(FString*, int32) {}
	static void WriteSpace(FString*) {}
};
