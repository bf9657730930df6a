#include "QuorvelNames.h"

#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "Names/QuorvelNameRegistry.h"
#include "Templates/Casts.h"

#include "Engine/SkeletalMesh.h"
#include "HAL/UnrealMemory.h"
#include "UObject/Script.h"
#include "UObject/UnrealType.h"

// Typed names in values and containers: a name the Mod declared as an addition on the actual
// target becomes its runtime name; host names, other Mods' names and names used on another
// asset pass unchanged.

FName UQuorvelNames::AdaptName(FName Name, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target)
{
	if (Name.IsNone() || !ModGuid.IsValid())
	{
		return Name;
	}
	// The registry matches each candidate under its alias or path name, as TargetPath gives it.
	// At most two, held where they are: a name costs no allocation.
	const UObject* Candidates[2];
	int32 NumCandidates = 0;
	if (const UObject* NameOwner = NameTarget(Target, Kind))
	{
		Candidates[NumCandidates++] = NameOwner;
		// The sockets of a skeleton serve its meshes.
		const USkeletalMesh* Mesh = Kind == EQuorvelNameKind::Socket ? Cast<USkeletalMesh>(NameOwner) : nullptr;
		if (Mesh != nullptr && Mesh->GetSkeleton() != nullptr)
		{
			Candidates[NumCandidates++] = Mesh->GetSkeleton();
		}
	}
	FName RuntimeName;
	bool bDeclared = false;
	if (FQuorvelNameRegistry::Get().FindRuntimeName(ModGuid, Name, Kind, TArrayView<const UObject* const>(Candidates, NumCandidates), RuntimeName, bDeclared))
	{
		return RuntimeName;
	}
	if (bDeclared)
	{
		UE_LOG(LogQuorvel, Error, QuorvelNameMessages::NoTarget, *Name.ToString());
	}
	return Name;
}

FString UQuorvelNames::AdaptString(const FString& Name, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target)
{
	// A text that cannot be a name (too long, or holding a zero unit) names no binding. A text that
	// adapts to itself comes back exactly as given: the name table's spelling of it is whichever
	// case was made first, so returning that would make baked text depend on load order.
	if (Name.IsEmpty() || !QuorvelFiles::IsEngineName(Name))
	{
		return Name;
	}
	const FName AsName(Name.Len(), *Name);
	const FName Adapted = AdaptName(AsName, ModGuid, Kind, Target);
	return Adapted == AsName ? Name : Adapted.ToString();
}

TArray<FName> UQuorvelNames::AdaptNameArray(const TArray<FName>& Names, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target)
{
	TArray<FName> Result;
	Result.Reserve(Names.Num());
	for (const FName& Name : Names)
	{
		Result.Add(AdaptName(Name, ModGuid, Kind, Target));
	}
	return Result;
}

TArray<FString> UQuorvelNames::AdaptStringArray(const TArray<FString>& Names, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target)
{
	TArray<FString> Result;
	Result.Reserve(Names.Num());
	for (const FString& Name : Names)
	{
		Result.Add(AdaptString(Name, ModGuid, Kind, Target));
	}
	return Result;
}

TSet<FName> UQuorvelNames::AdaptNameSet(const TSet<FName>& Names, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target)
{
	TSet<FName> Result;
	for (const FName& Name : Names)
	{
		Result.Add(AdaptName(Name, ModGuid, Kind, Target));
	}
	return Result;
}

TSet<FString> UQuorvelNames::AdaptStringSet(const TSet<FString>& Names, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target)
{
	TSet<FString> Result;
	for (const FString& Name : Names)
	{
		Result.Add(AdaptString(Name, ModGuid, Kind, Target));
	}
	return Result;
}

namespace
{
	// A map value of the property's type, initialised, destroyed and freed with the scope.
	class FScopedMapValue
	{
	public:
		explicit FScopedMapValue(const FMapProperty* InProperty)
			: Property(InProperty), Memory(FMemory::Malloc(InProperty->GetSize(), InProperty->GetMinAlignment()))
		{
			Property->InitializeValue(Memory);
		}
		~FScopedMapValue()
		{
			Property->DestroyValue(Memory);
			FMemory::Free(Memory);
		}
		FScopedMapValue(const FScopedMapValue&) = delete;
		FScopedMapValue& operator=(const FScopedMapValue&) = delete;
		void* Get() const { return Memory; }

	private:
		const FMapProperty* Property;
		void* Memory;
	};
}

bool UQuorvelNames::AdaptMapKeysRaw(const void* SourceMap, const FMapProperty* SourceProperty, void* DestinationMap,
	const FMapProperty* DestinationProperty, const FGuid& ModGuid, EQuorvelNameKind Kind, const UObject* Target, FString& OutError)
{
	OutError.Empty();
	const bool bNameKeys = SourceProperty && SourceProperty->KeyProp && SourceProperty->KeyProp->IsA<FNameProperty>();
	const bool bStringKeys = SourceProperty && SourceProperty->KeyProp && SourceProperty->KeyProp->IsA<FStrProperty>();
	if (SourceMap == nullptr || SourceProperty == nullptr || DestinationMap == nullptr || DestinationProperty == nullptr
		|| !SourceProperty->SameType(DestinationProperty)
		|| !(bNameKeys || bStringKeys))
	{
		OutError = QuorvelNameMessages::MapLayout;
		return false;
	}
	FScopedMapValue Adapted(DestinationProperty);
	FScriptMapHelper Source(SourceProperty, SourceMap);
	FScriptMapHelper Result(DestinationProperty, Adapted.Get());
	TSet<FName> SeenNames;
	TSet<FString> SeenStrings;
	for (int32 Index = 0; Index < Source.GetMaxIndex(); ++Index)
	{
		if (!Source.IsValidIndex(Index))
		{
			continue;
		}
		if (bNameKeys)
		{
			const FName Key = AdaptName(*reinterpret_cast<const FName*>(Source.GetKeyPtr(Index)), ModGuid, Kind, Target);
			bool bSeen = false;
			SeenNames.Add(Key, &bSeen);
			if (bSeen)
			{
				OutError = QuorvelNameMessages::NameKeysCollide + Key.ToString();
				return false;
			}
			Result.AddPair(&Key, Source.GetValuePtr(Index));
		}
		else
		{
			const FString Key = AdaptString(*reinterpret_cast<const FString*>(Source.GetKeyPtr(Index)), ModGuid, Kind, Target);
			bool bSeen = false;
			SeenStrings.Add(Key.ToLower(), &bSeen);
			if (bSeen)
			{
				OutError = QuorvelNameMessages::StringKeysCollide + Key;
				return false;
			}
			Result.AddPair(&Key, Source.GetValuePtr(Index));
		}
	}
	DestinationProperty->CopyCompleteValue(DestinationMap, Adapted.Get());
	return true;
}

void UQuorvelNames::AdaptMapKeys(const TMap<FName, int32>& Name, FGuid ModGuid, EQuorvelNameKind Kind, const UObject* Target, TMap<FName, int32>& RuntimeName)
{
	// Native callers of this exact map type; Blueprint calls go through the thunk.
	const UFunction* Function = StaticClass()->FindFunctionByName(FName(TEXT("AdaptMapKeys")));
	const FMapProperty* Property = Function ? CastField<FMapProperty>(Function->FindPropertyByName(TEXT("Name"))) : nullptr;
	FString Error;
	if (!AdaptMapKeysRaw(&Name, Property, &RuntimeName, Property, ModGuid, Kind, Target, Error))
	{
		UE_LOG(LogQuorvel, Error, TEXT("%s"), *Error);
	}
}

DEFINE_FUNCTION(UQuorvelNames::execAdaptMapKeys)
{
	// Both maps are wildcards: the thunk reads each one's property and address, whatever its type.
	(void)Context;
	(void)RESULT_PARAM;
	Stack.MostRecentProperty = nullptr;
	Stack.MostRecentPropertyAddress = nullptr;
	Stack.StepCompiledIn<FMapProperty>(nullptr);
	const FMapProperty* SourceProperty = CastField<FMapProperty>(Stack.MostRecentProperty);
	const void* SourceMap = Stack.MostRecentPropertyAddress;
	FGuid ModGuid;
	Stack.StepCompiledIn<FProperty>(&ModGuid);
	EQuorvelNameKind Kind = EQuorvelNameKind::Socket;
	Stack.StepCompiledIn<FProperty>(&Kind);
	UObject* Target = nullptr;
	Stack.StepCompiledIn<FProperty>(&Target);
	Stack.MostRecentProperty = nullptr;
	Stack.MostRecentPropertyAddress = nullptr;
	Stack.StepCompiledIn<FMapProperty>(nullptr);
	const FMapProperty* DestinationProperty = CastField<FMapProperty>(Stack.MostRecentProperty);
	void* DestinationMap = Stack.MostRecentPropertyAddress;
	P_FINISH;
	if (Stack.bAbortingExecution)
	{
		return;
	}
	FString Error;
	if (!AdaptMapKeysRaw(SourceMap, SourceProperty, DestinationMap, DestinationProperty, ModGuid, Kind, Target, Error))
	{
		FFrame::KismetExecutionMessage(*Error, ELogVerbosity::Error);
	}
}
