#pragma once

#include "CoreMinimal.h"
#include "UObject/Field.h"

// A reference to a field by its path ("/Script/Engine.Actor:Tags"), resolved on use, so it never
// dangles when the owning type goes away.
struct COREUOBJECT_API FFieldPath
{
	FFieldPath() = default;
	explicit FFieldPath(const FField* Field)
		: PathText(Field ? Field->GetPathName() : FString())
	{
	}
	// The field, or null when the path names no field of a live type.
	FField* Get() const;
	FString ToString() const { return PathText; }
	void Generate(const FString& InPath) { PathText = InPath; }
	void Reset() { PathText.Empty(); }
	bool IsPathToFieldEmpty() const { return PathText.IsEmpty(); }
	friend bool operator==(const FFieldPath& A, const FFieldPath& B) { return A.PathText.Equals(B.PathText, ESearchCase::IgnoreCase); }
	friend bool operator!=(const FFieldPath& A, const FFieldPath& B) { return !(A == B); }
	friend uint32 GetTypeHash(const FFieldPath& Path) { return GetTypeHash(Path.PathText); }

private:
	FString PathText;
};

template <typename T>
struct TFieldPath : public FFieldPath
{
	TFieldPath() = default;
	explicit TFieldPath(const T* Field)
		: FFieldPath(Field)
	{
	}
	T* Get() const { return CastField<T>(FFieldPath::Get()); }
	T* operator->() const { return Get(); }
};
