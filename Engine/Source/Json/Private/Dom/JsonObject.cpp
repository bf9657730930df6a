/*
 * Keeps a JSON object's named values in one map and converts them on request. A read finds the
 * value by name and leaves the conversion to that value, so a string "12" can be read as a number.
 * Getters with an output parameter report failure and leave the caller's variable as it was; the
 * plain ones turn failure into a default such as zero, false or an empty string. The typed setters
 * wrap their argument in a new value that replaces whatever the name held.
 */
#include "Dom/JsonObject.h"

#include "JsonRelease.h"

namespace
{
	// One shared empty array, so that GetArrayField can return a reference that outlives the call.
	const TArray<TSharedPtr<FJsonValue>>& EmptyArray()
	{
		static const TArray<TSharedPtr<FJsonValue>> Empty;
		return Empty;
	}

	// Shared body of the number overloads: the type of OutNumber selects the value's own
	// conversion.
	template <typename NumberType>
	bool TryGetNumberFieldImpl(const FJsonObject& Object, const FString& FieldName, NumberType& OutNumber)
	{
		const TSharedPtr<FJsonValue> Field = Object.TryGetField(FieldName);
		return Field.IsValid() && Field->TryGetNumber(OutNumber);
	}
}

FJsonObject::~FJsonObject()
{
	// Resets the values while the map still holds them; the keys go when Values itself is
	// destroyed after this body.
	UE::Json::Private::ReleaseMembers(Values);
}

// Null when the name is absent, and also when a null pointer was stored under it. The returned
// copy shares ownership, so it survives a later removal of the field.
TSharedPtr<FJsonValue> FJsonObject::TryGetField(const FString& FieldName) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field ? *Field : TSharedPtr<FJsonValue>();
}

bool FJsonObject::HasField(const FString& FieldName) const
{
	return Values.Contains(FieldName);
}

EJson FJsonObject::GetFieldType(const FString& FieldName) const
{
	const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
	return Field.IsValid() ? Field->Type : EJson::None;
}

void FJsonObject::SetField(const FString& FieldName, const TSharedPtr<FJsonValue>& Value)
{
	// A null Value is stored too: HasField then returns true while GetFieldType gives EJson::None.
	Values.Add(FieldName, Value);
}

void FJsonObject::RemoveField(const FString& FieldName)
{
	Values.Remove(FieldName);
}

bool FJsonObject::TryGetStringField(const FString& FieldName, FString& OutString) const
{
	const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
	return Field.IsValid() && Field->TryGetString(OutString);
}

FString FJsonObject::GetStringField(const FString& FieldName) const
{
	FString Result;
	TryGetStringField(FieldName, Result);
	return Result;
}

void FJsonObject::SetStringField(const FString& FieldName, const FString& StringValue)
{
	Values.Add(FieldName, MakeShared<FJsonValueString>(StringValue));
}

bool FJsonObject::TryGetNumberField(const FString& FieldName, double& OutNumber) const
{
	return TryGetNumberFieldImpl(*this, FieldName, OutNumber);
}

bool FJsonObject::TryGetNumberField(const FString& FieldName, float& OutNumber) const
{
	return TryGetNumberFieldImpl(*this, FieldName, OutNumber);
}

bool FJsonObject::TryGetNumberField(const FString& FieldName, int32& OutNumber) const
{
	return TryGetNumberFieldImpl(*this, FieldName, OutNumber);
}

bool FJsonObject::TryGetNumberField(const FString& FieldName, uint32& OutNumber) const
{
	return TryGetNumberFieldImpl(*this, FieldName, OutNumber);
}

bool FJsonObject::TryGetNumberField(const FString& FieldName, int64& OutNumber) const
{
	return TryGetNumberFieldImpl(*this, FieldName, OutNumber);
}

bool FJsonObject::TryGetNumberField(const FString& FieldName, uint64& OutNumber) const
{
	return TryGetNumberFieldImpl(*this, FieldName, OutNumber);
}

double FJsonObject::GetNumberField(const FString& FieldName) const
{
	double Result = 0.0;
	TryGetNumberField(FieldName, Result);
	return Result;
}

// Fractions are cut toward zero and a result outside int32 counts as failure: 2.9 gives 2,
// 3000000000 gives 0.
int32 FJsonObject::GetIntegerField(const FString& FieldName) const
{
	int32 Result = 0;
	TryGetNumberField(FieldName, Result);
	return Result;
}

void FJsonObject::SetNumberField(const FString& FieldName, double Number)
{
	Values.Add(FieldName, MakeShared<FJsonValueNumber>(Number));
}

bool FJsonObject::TryGetBoolField(const FString& FieldName, bool& OutBool) const
{
	const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
	return Field.IsValid() && Field->TryGetBool(OutBool);
}

bool FJsonObject::GetBoolField(const FString& FieldName) const
{
	bool Result = false;
	TryGetBoolField(FieldName, Result);
	return Result;
}

void FJsonObject::SetBoolField(const FString& FieldName, bool InValue)
{
	Values.Add(FieldName, MakeShared<FJsonValueBoolean>(InValue));
}

// OutArray points into the stored value, without a copy, so it must not be used once that value is
// released, for instance by replacing the field.
bool FJsonObject::TryGetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>*& OutArray) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field && Field->IsValid() && (*Field)->TryGetArray(OutArray);
}

const TArray<TSharedPtr<FJsonValue>>& FJsonObject::GetArrayField(const FString& FieldName) const
{
	const TArray<TSharedPtr<FJsonValue>>* Result = nullptr;
	return TryGetArrayField(FieldName, Result) ? *Result : EmptyArray();
}

void FJsonObject::SetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>& Array)
{
	Values.Add(FieldName, MakeShared<FJsonValueArray>(Array));
}

bool FJsonObject::TryGetStringArrayField(const FString& FieldName, TArray<FString>& OutArray) const
{
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	if (!TryGetArrayField(FieldName, Array))
	{
		return false;
	}
	// Collected aside so that OutArray keeps its content when a later element has no text form.
	// Numbers and booleans have one: [1, true] gives "1" and "true".
	TArray<FString> Result;
	Result.Reserve(Array->Num());
	for (const TSharedPtr<FJsonValue>& Element : *Array)
	{
		FString Text;
		if (!Element.IsValid() || !Element->TryGetString(Text))
		{
			return false;
		}
		Result.Add(MoveTemp(Text));
	}
	OutArray = MoveTemp(Result);
	return true;
}

bool FJsonObject::TryGetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>*& OutObject) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field && Field->IsValid() && (*Field)->TryGetObject(OutObject);
}

// An existing object is returned itself, so writes through it change this tree; the fresh object
// given on failure is not attached to it.
TSharedPtr<FJsonObject> FJsonObject::GetObjectField(const FString& FieldName) const
{
	const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
	return Field.IsValid() ? Field->AsObject() : MakeShared<FJsonObject>();
}

void FJsonObject::SetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>& JsonObject)
{
	if (JsonObject.IsValid())
	{
		Values.Add(FieldName, MakeShared<FJsonValueObject>(JsonObject));
	}
	else
	{
		// A null pointer becomes a JSON null, so the field exists and GetFieldType reports
		// EJson::Null.
		Values.Add(FieldName, MakeShared<FJsonValueNull>());
	}
}
