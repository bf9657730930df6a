/*
 * Reads, compares, adds and removes the sockets of static meshes, skeletal meshes and skeletons,
 * with FQuorvelSocketDefinition as the common form. Baseline writes the sorted result of Read as
 * JSON, and ReadBaseline turns such text back into definitions that Equal can compare with a later
 * Read. Add changes only the socket list, so Refresh must follow before skeletal sockets are
 * looked up by name; Remove refreshes by itself.
 */
#include "QuorvelSocketPatch.h"

#include "Animation/Skeleton.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/SkeletalMeshSocket.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "JsonObjectConverter.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "QuorvelJson.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"
#include "UObject/UnrealType.h"

namespace
{
	// The socket list of a skeleton or the mesh-only list of a skeletal mesh; null otherwise.
	TArray<USkeletalMeshSocket*>* SkeletalSockets(UObject* Object)
	{
		// The pointer leads to the asset's live list, so a change made through it changes the
		// asset.
		if (USkeleton* Skeleton = Cast<USkeleton>(Object))
		{
			return &Skeleton->Sockets;
		}
		if (USkeletalMesh* Mesh = Cast<USkeletalMesh>(Object))
		{
			return &Mesh->GetMeshOnlySocketList();
		}
		return nullptr;
	}

	template <typename SocketType>
	void RemoveNamed(TArray<SocketType*>& Sockets, FName SocketName)
	{
		// Takes out each socket of that name, not just the first; null entries stay where they
		// are.
		Sockets.RemoveAll([SocketName](const SocketType* Socket) { return Socket != nullptr && Socket->SocketName == SocketName; });
	}
}

bool QuorvelSockets::Supports(const UObject* Object)
{
	if (Object == nullptr)
	{
		return false;
	}
	// One walk up the class chain answers for the three classes (as IsA of each would).
	const UClass* const Skeleton = USkeleton::StaticClass();
	const UClass* const SkeletalMesh = USkeletalMesh::StaticClass();
	const UClass* const StaticMesh = UStaticMesh::StaticClass();
	// The walk starts at the object's own class and moves to its parents, so subclasses of the
	// three are supported too.
	for (const UStruct* Class = Object->GetClass(); Class != nullptr; Class = Class->GetSuperStruct())
	{
		if (Class == Skeleton || Class == SkeletalMesh || Class == StaticMesh)
		{
			return true;
		}
	}
	return false;
}

void QuorvelSockets::Read(const UObject* Object, TArray<FQuorvelSocketDefinition>& Out)
{
	// An object of another class, or null, leaves the result empty rather than failing.
	Out.Reset();
	if (const UStaticMesh* Mesh = Cast<UStaticMesh>(Object))
	{
		for (const UStaticMeshSocket* Socket : Mesh->Sockets)
		{
			if (Socket == nullptr)
			{
				continue;
			}
			FQuorvelSocketDefinition& Definition = Out.AddDefaulted_GetRef();
			// The asset stores a single name, so both fields receive it. This is why Equal leaves
			// OriginalName out.
			Definition.OriginalName = Definition.SocketName = Socket->SocketName;
			Definition.RelativeLocation = Socket->RelativeLocation;
			Definition.RelativeRotation = Socket->RelativeRotation;
			Definition.RelativeScale = Socket->RelativeScale;
			// Static mesh sockets have a tag but no bone, and skeletal ones the reverse; the field
			// that does not apply keeps its default.
			Definition.Tag = Socket->Tag;
		}
	}
	else if (const TArray<USkeletalMeshSocket*>* Sockets = SkeletalSockets(const_cast<UObject*>(Object)))
	{
		for (const USkeletalMeshSocket* Socket : *Sockets)
		{
			if (Socket == nullptr)
			{
				continue;
			}
			FQuorvelSocketDefinition& Definition = Out.AddDefaulted_GetRef();
			Definition.OriginalName = Definition.SocketName = Socket->SocketName;
			Definition.BoneName = Socket->BoneName;
			Definition.RelativeLocation = Socket->RelativeLocation;
			Definition.RelativeRotation = Socket->RelativeRotation;
			Definition.RelativeScale = Socket->RelativeScale;
			Definition.bForceAlwaysAnimated = Socket->bForceAlwaysAnimated;
		}
	}
	// Sorting by text makes the result independent of the order in the asset, so reordering
	// differently named sockets does not change the baseline.
	Out.Sort([](const FQuorvelSocketDefinition& A, const FQuorvelSocketDefinition& B) { return A.SocketName.LexicalLess(B.SocketName); });
}

// Gives the names in the order of Read, also skipping null entries, but without building the
// definitions.
void QuorvelSockets::ReadNames(const UObject* Object, TArray<FName>& Out)
{
	Out.Reset();
	const auto AddNames = [&Out](const auto& Sockets)
	{
		for (const auto* Socket : Sockets)
		{
			if (Socket != nullptr)
			{
				Out.Add(Socket->SocketName);
			}
		}
	};
	if (const UStaticMesh* Mesh = Cast<UStaticMesh>(Object))
	{
		AddNames(Mesh->Sockets);
	}
	else if (const TArray<USkeletalMeshSocket*>* Sockets = SkeletalSockets(const_cast<UObject*>(Object)))
	{
		AddNames(*Sockets);
	}
	if (Out.Num() > 1)
	{
		Out.Sort([](const FName& A, const FName& B) { return A.LexicalLess(B); });
	}
}

// An object without sockets gives the text of an empty JSON array, not an empty string, so
// ReadBaseline can still parse it.
FString QuorvelSockets::Baseline(const UObject* Object)
{
	TArray<FQuorvelSocketDefinition> Sockets;
	Read(Object, Sockets);
	TArray<TSharedPtr<FJsonValue>> Values;
	for (const FQuorvelSocketDefinition& Definition : Sockets)
	{
		TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
		FJsonObjectConverter::UStructToJsonObject(FQuorvelSocketDefinition::StaticStruct(), &Definition, Json);
		Values.Add(MakeShared<FJsonValueObject>(Json));
	}
	FString Text;
	const TSharedRef<TJsonWriter<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text);
	FJsonSerializer::Serialize(Values, Writer, true);
	return Text;
}

// Accepts a JSON array of at most MaxSockets objects; exactly MaxSockets still passes. A false
// result may leave the definitions read so far in Out, so Out counts only after true.
bool QuorvelSockets::ReadBaseline(const FString& Text, TArray<FQuorvelSocketDefinition>& Out)
{
	Out.Reset();
	TArray<TSharedPtr<FJsonValue>> Values;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Values) || Values.Num() > QuorvelSocketLimits::MaxSockets)
	{
		return false;
	}
	for (const TSharedPtr<FJsonValue>& Value : Values)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Value.IsValid() || !Value->TryGetObject(Object) || Object == nullptr || !Object->IsValid())
		{
			return false;
		}
		FQuorvelSocketDefinition Definition;
		// The name check comes first, so an object it refuses never reaches the converter.
		if (!QuorvelJson::ConverterNamesFit(**Object, FQuorvelSocketDefinition::StaticStruct()) || !FJsonObjectConverter::JsonObjectToUStruct(Object->ToSharedRef(), &Definition))
		{
			return false;
		}
		Out.Add(MoveTemp(Definition));
	}
	return true;
}

bool QuorvelSockets::Equal(const FQuorvelSocketDefinition& A, const FQuorvelSocketDefinition& B)
{
	// Angles are compared by their normalised difference, so 350 and -10 degrees are equal: the
	// difference of 360 becomes 0. There is no tolerance, and a difference of 0.001 counts as a
	// change.
	const FRotator Delta = A.RelativeRotation - B.RelativeRotation;
	return A.SocketName == B.SocketName && A.BoneName == B.BoneName && A.RelativeLocation == B.RelativeLocation
		&& FRotator::NormalizeAxis(Delta.Pitch) == 0.0 && FRotator::NormalizeAxis(Delta.Yaw) == 0.0 && FRotator::NormalizeAxis(Delta.Roll) == 0.0
		&& A.RelativeScale == B.RelativeScale && A.bForceAlwaysAnimated == B.bForceAlwaysAnimated && A.Tag.Equals(B.Tag, ESearchCase::IgnoreCase);
}

// Does not look for an existing socket of the same name; the caller must do so, as Apply does.
// Returns null for an unsupported object.
UObject* QuorvelSockets::Add(UObject* Object, const FQuorvelSocketDefinition& Definition)
{
	if (UStaticMesh* Mesh = Cast<UStaticMesh>(Object))
	{
		UStaticMeshSocket* Socket = NewObject<UStaticMeshSocket>(Mesh);
		Socket->SocketName = Definition.SocketName;
		Socket->RelativeLocation = Definition.RelativeLocation;
		Socket->RelativeRotation = Definition.RelativeRotation;
		Socket->RelativeScale = Definition.RelativeScale;
		Socket->Tag = Definition.Tag;
		Mesh->Sockets.Add(Socket);
		return Socket;
	}
	TArray<USkeletalMeshSocket*>* Sockets = SkeletalSockets(Object);
	if (Sockets == nullptr)
	{
		return nullptr;
	}
	// The asset is the outer of its new socket, whether it is a skeleton or a skeletal mesh.
	USkeletalMeshSocket* Socket = NewObject<USkeletalMeshSocket>(Object);
	Socket->SocketName = Definition.SocketName;
	Socket->BoneName = Definition.BoneName;
	Socket->RelativeLocation = Definition.RelativeLocation;
	Socket->RelativeRotation = Definition.RelativeRotation;
	Socket->RelativeScale = Definition.RelativeScale;
	Socket->bForceAlwaysAnimated = Definition.bForceAlwaysAnimated;
	Sockets->Add(Socket);
	return Socket;
}

// A name that is not found removes nothing, but the refresh still runs.
void QuorvelSockets::Remove(UObject* Object, FName SocketName)
{
	if (UStaticMesh* Mesh = Cast<UStaticMesh>(Object))
	{
		RemoveNamed(Mesh->Sockets, SocketName);
	}
	else if (TArray<USkeletalMeshSocket*>* Sockets = SkeletalSockets(Object))
	{
		RemoveNamed(*Sockets, SocketName);
	}
	Refresh(Object);
}

// Skeletal meshes look sockets up through a map that has to be rebuilt when a list changes. Static
// meshes need nothing here.
void QuorvelSockets::Refresh(UObject* Object)
{
	if (USkeletalMesh* Mesh = Cast<USkeletalMesh>(Object))
	{
		Mesh->RebuildSocketMap();
		return;
	}
	const USkeleton* Skeleton = Cast<USkeleton>(Object);
	if (Skeleton == nullptr)
	{
		return;
	}
	// A skeleton's sockets also appear in the maps of the meshes that use it, so each loaded mesh
	// on this skeleton is rebuilt. The iterator walks all loaded skeletal meshes, so call this
	// once per batch of changes.
	for (TObjectIterator<USkeletalMesh> It; It; ++It)
	{
		if (It->GetSkeleton() == Skeleton)
		{
			It->RebuildSocketMap();
		}
	}
}
