#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Serialization/JsonTypes.h"
#include "Templates/SharedPointer.h"

class FJsonObject;

// One JSON value. The accessors convert between kinds by one fixed table:
//
//   stored \ asked | String                     | Number                          | Bool
//   ---------------+----------------------------+---------------------------------+--------------------
//   String         | as is                      | only when the whole text is a   | "true" or "false",
//                  |                            | sign, digits and at most one    | ignoring ASCII case;
//                  |                            | "." with at least one digit (no | anything else fails
//                  |                            | exponent, no blanks): "1",      |
//                  |                            | "-2.5", "+3"                    |
//   Number         | the writer's form: "2",    | as is                           | non-zero is true
//                  | "0.10000000000000001"; a   |                                 |
//                  | non-finite value fails     |                                 |
//   Bool           | "true" or "false"          | 1 or 0                          | as is
//   Null, Array,   | fails                      | fails                           | fails
//   Object         |                            |                                 |
//
// Arrays and objects convert to nothing else. The integer getters take the number the table gives,
// truncate it toward zero and fail when the result lies outside the type's range (or the value is
// not finite): 1.9 gives 1, -0.99 gives 0, 2^31 fails for int32.
//
// A string is never a Boolean by number ("1" is no Boolean); a number text is parsed correctly
// rounded. TryGet* return false and leave the output unchanged when the table fails. As* return
// the conversion or, when it fails, an empty string, 0, false, an empty array or an object
// without keys.
class JSON_API FJsonValue
{
public:
	virtual ~FJsonValue() = default;

	EJson Type = EJson::None;

	virtual bool TryGetString(FString& OutString) const;
	virtual bool TryGetNumber(double& OutNumber) const;
	bool TryGetNumber(float& OutNumber) const;
	bool TryGetNumber(int32& OutNumber) const;
	bool TryGetNumber(uint32& OutNumber) const;
	bool TryGetNumber(int64& OutNumber) const;
	bool TryGetNumber(uint64& OutNumber) const;
	virtual bool TryGetBool(bool& OutBool) const;
	virtual bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const;
	virtual bool TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const;

	FString AsString() const;
	double AsNumber() const;
	bool AsBool() const;
	const TArray<TSharedPtr<FJsonValue>>& AsArray() const;
	// Never null: a non-object gives a new object without keys.
	TSharedPtr<FJsonObject> AsObject() const;

	bool IsNull() const { return Type == EJson::Null || Type == EJson::None; }

	// Deep equality: same kinds, equal strings (case-sensitive), equal numbers, same members in any
	// order, same elements in order.
	static bool CompareEqual(const FJsonValue& Lhs, const FJsonValue& Rhs);

protected:
	FJsonValue() = default;
};

class JSON_API FJsonValueString : public FJsonValue
{
public:
	explicit FJsonValueString(const FString& InValue);
	explicit FJsonValueString(FString&& InValue);
	bool TryGetString(FString& OutString) const override;
	bool TryGetNumber(double& OutNumber) const override;
	bool TryGetBool(bool& OutBool) const override;

	FString Value;
};

class JSON_API FJsonValueNumber : public FJsonValue
{
public:
	explicit FJsonValueNumber(double InValue);
	bool TryGetString(FString& OutString) const override;
	bool TryGetNumber(double& OutNumber) const override;
	bool TryGetBool(bool& OutBool) const override;

	double Value;
};

class JSON_API FJsonValueBoolean : public FJsonValue
{
public:
	explicit FJsonValueBoolean(bool InValue);
	bool TryGetString(FString& OutString) const override;
	bool TryGetNumber(double& OutNumber) const override;
	bool TryGetBool(bool& OutBool) const override;

	bool Value;
};

// Containers release their nested values iteratively, so that dropping a deeply nested document
// needs no deep call stack.
class JSON_API FJsonValueArray : public FJsonValue
{
public:
	explicit FJsonValueArray(const TArray<TSharedPtr<FJsonValue>>& InValue);
	explicit FJsonValueArray(TArray<TSharedPtr<FJsonValue>>&& InValue);
	~FJsonValueArray() override;
	bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const override;

	TArray<TSharedPtr<FJsonValue>> Value;
};

class JSON_API FJsonValueObject : public FJsonValue
{
public:
	explicit FJsonValueObject(TSharedPtr<FJsonObject> InValue);
	~FJsonValueObject() override;
	bool TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const override;

	TSharedPtr<FJsonObject> Value;
};

class JSON_API FJsonValueNull : public FJsonValue
{
public:
	FJsonValueNull();
};

namespace UE::Json
{
	// The number text that the writers use: a whole number with |v| < 2^53 as an integer ("2",
	// "-0" as "0"), anything else in "%.17g" form, which reads back to the same double. False (and
	// nothing appended) for infinity and NaN.
	JSON_API bool AppendNumber(FString& Out, double Value);
}
