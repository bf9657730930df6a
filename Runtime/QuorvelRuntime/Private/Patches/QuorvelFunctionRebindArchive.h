#pragma once

#include "CoreMinimal.h"
#include "Serialization/ArchiveUObject.h"

class UClass;
class UFunction;

// Walks a copied function body and turns its references to the implementation class into
// references to the host class: the class itself, its functions by name and its properties by
// name when their types agree; the copied function's own parameters and locals likewise. A
// reference without a counterpart is left as it was and its QV1643 text kept; the walk goes on,
// so the last failing reference is the one reported.
class FQuorvelFunctionRebindArchive : public FArchiveUObject
{
public:
	FQuorvelFunctionRebindArchive(UClass* InFrom, UClass* InHost, UFunction* InSource, UFunction* InCopy);

	void SerializeObject(UObject*& Object) override;
	void SerializeField(FField*& Field) override;
	void SerializeName(FName&) override {}

	UClass* const From;
	UClass* const Host;
	UFunction* const Source;
	UFunction* const Copy;
	FString Error;
};
