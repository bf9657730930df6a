#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "StringTable.generated.h"

// A string table asset: a namespace and source strings by key, in the order they were added. Its
// id is the asset's path name. Edits mark the package dirty (and are recorded by an open
// transaction).
UCLASS()
class ENGINE_API UStringTable : public UObject
{
	GENERATED_BODY()

public:
	FName GetStringTableId() const { return FName(*GetPathName()); }

	const FString& GetNamespace() const { return Namespace; }
	void SetNamespace(const FString& InNamespace);
	// False when the key is absent.
	bool GetSourceString(const FString& Key, FString& OutSourceString) const;
	void SetSourceString(const FString& Key, const FString& SourceString);
	bool RemoveSourceString(const FString& Key);
	void ClearSourceStrings();
	// Visits the entries in order until the callback answers false.
	void EnumerateSourceStrings(const TFunctionRef<bool(const FString& Key, const FString& SourceString)>& Callback) const;
	int32 Num() const { return Entries.Num(); }
	// A localizable text of an entry: the table's namespace, the entry's key and source; empty
	// when the key is absent.
	FText FindText(const FString& Key) const;

private:
	UPROPERTY()
	FString Namespace;
	UPROPERTY()
	TMap<FString, FString> Entries;
};
