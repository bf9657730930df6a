/*
 * Wraps an enum so that it takes one byte whatever its underlying type, converting back on reading
 * and hashing by the stored byte.
 */
#pragma once

#include "CoreTypes.h"
#include "Templates/TypeHash.h"

// An enum stored in one byte.
template <typename TEnum>
class TEnumAsByte
{
public:
	typedef TEnum EnumType;
	TEnumAsByte() = default;
	TEnumAsByte(TEnum InValue)
		: Value(static_cast<uint8>(InValue))
	{
	}
	// Only the low 8 bits are kept, so 257 is stored as 1.
	explicit TEnumAsByte(int32 InValue)
		: Value(static_cast<uint8>(InValue))
	{
	}
	operator TEnum() const { return static_cast<TEnum>(Value); }
	TEnum GetValue() const { return static_cast<TEnum>(Value); }
	uint8 GetIntValue() const { return Value; }
	bool operator==(TEnum InValue) const { return static_cast<TEnum>(Value) == InValue; }
	bool operator==(TEnumAsByte InValue) const { return Value == InValue.Value; }
	friend uint32 GetTypeHash(const TEnumAsByte& Enum) { return GetTypeHash(Enum.Value); }

private:
	uint8 Value = 0;
};
