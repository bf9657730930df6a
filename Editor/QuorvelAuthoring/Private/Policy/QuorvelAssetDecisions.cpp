// Decisions about whole assets: data-table rows, modification, reimport and sockets.
#include "Policy/QuorvelAssetPolicy.h"

#include "Adapters/QuorvelAssetAdapterRegistry.h"
#include "QuorvelContract.h"
#include "QuorvelSocketPatch.h"

#include "Engine/DataTable.h"
#include "Templates/Casts.h"
#include "Engine/SkeletalMeshSocket.h"
#include "Engine/StaticMeshSocket.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	constexpr const TCHAR* ReimportRefusal = TEXT("QV2414: SDK reimport refused: ");
	constexpr const TCHAR* DependencyReadOnly = TEXT("automatic dependency is read-only or unavailable");
	constexpr const TCHAR* SourceUnavailable = TEXT("source asset is unavailable");

	// Always returns false, so a caller can set the error and refuse in one statement. A null
	// object is named "None", as in "QV2414: SDK reimport refused: None :: source asset is
	// unavailable".
	bool RefuseReimport(const UObject* Object, const FString& Reason, FString& OutError)
	{
		OutError = ReimportRefusal + (Object != nullptr ? Object->GetPathName() : FString(TEXT("None"))) + TEXT(" :: ") + Reason;
		return false;
	}

	// False for null, so callers have to deal with a missing object themselves.
	bool IsDependencyObject(const UQuorvelContract& Contract, const UObject* Object)
	{
		return Object != nullptr && IsReadOnlyDependencyPackage(Contract, SourcePackageName(Object));
	}
}

// Narrows step by step: policy availability, dependency, asset record, the "Rows" field, then the
// records of single cells. Each step can refuse, and a later one cannot lift an earlier refusal.
bool QuorvelAssetPolicy::CanEditTableRow(const UQuorvelContract& Contract, const UDataTable* Table, FName RowName, const FString& Field, bool bStructural, bool bForRead)
{
	if (!IsDependencyPolicyAvailable())
	{
		return false;
	}
	const FString Package = Table != nullptr ? SourcePackageName(Table) : FString();
	const bool bDependency = Table != nullptr && IsReadOnlyDependencyPackage(Contract, Package);
	if (!bForRead && bDependency)
	{
		return false;
	}
	const FQuorvelAssetInfo* Record = Table != nullptr ? FindPolicyForPackage(Contract, Package) : nullptr;
	// A table without a record is unrestricted unless it belongs to a dependency. Dependency
	// writes were refused above, so for a dependency just reads are turned down here.
	if (Record == nullptr)
	{
		return !bDependency;
	}
	if (!Record->bPublic || (!bForRead && !Record->bEditable))
	{
		return false;
	}
	if (!(bForRead ? CanReadField(Record, TEXT("Rows")) : IsFieldEditable(Record, TEXT("Rows"))))
	{
		return false;
	}
	// The closing dot keeps similar row names apart: "Rows.Sword." matches "Rows.Sword.Damage" but
	// not "Rows.Sword2.Damage".
	const FString Prefix = TEXT("Rows.") + RowName.ToString() + TEXT(".");
	auto IsRowRecord = [&Prefix](const FQuorvelAssetFieldInfo& Record) { return Record.Path.StartsWith(Prefix, ESearchCase::IgnoreCase); };
	// A structural change is refused as soon as any cell of the row has a record, even an editable
	// one.
	if (bStructural)
	{
		return !Record->Fields.ContainsByPredicate(IsRowRecord);
	}
	// No field means the whole row, so a single declared cell that is not public, or not editable
	// when writing, refuses it. Cells without a record do not count against it.
	if (Field.IsEmpty())
	{
		return !Record->Fields.ContainsByPredicate([&IsRowRecord, bForRead](const FQuorvelAssetFieldInfo& Cell) {
			return IsRowRecord(Cell) && (!Cell.bPublic || (!bForRead && !Cell.bEditable));
		});
	}
	return bForRead ? CanReadField(Record, Prefix + Field) : IsFieldEditable(Record, Prefix + Field);
}

bool QuorvelAssetPolicy::CanModifyAsset(const UQuorvelContract& Contract, const UObject* Object)
{
	if (!IsDependencyPolicyAvailable() || Object == nullptr || IsDependencyObject(Contract, Object) || IsOrphanPreview(Object))
	{
		return false;
	}
	const FQuorvelAssetInfo* Record = FindPolicyForPackage(Contract, SourcePackageName(Object));
	// No record means no restriction. With a record, both flags are needed.
	return Record == nullptr || (Record->bPublic && Record->bEditable);
}

// On refusal OutError names the object and the first reason found; on success it is empty. The
// tests run from the whole asset down to single fields.
bool QuorvelAssetPolicy::CanReimportAsset(const UQuorvelContract& Contract, const UObject* Object, FString& OutError)
{
	OutError.Reset();
	if (!IsDependencyPolicyAvailable() || IsDependencyObject(Contract, Object))
	{
		return RefuseReimport(Object, DependencyReadOnly, OutError);
	}
	if (Object == nullptr || IsOrphanPreview(Object))
	{
		return RefuseReimport(Object, SourceUnavailable, OutError);
	}
	const FQuorvelAssetInfo* Record = FindPolicyForObject(Contract, Object);
	if (Record == nullptr)
	{
		return true;
	}
	if (!Record->bPublic || !Record->bEditable)
	{
		return RefuseReimport(Object, TEXT("asset is read-only"), OutError);
	}
	// The asset found through the record tells which domains a reimport touches, so the check
	// cannot go on unless it is loaded. The permission for each domain is then asked for the
	// object that was passed in.
	const UObject* Asset = FindLoadedAsset(*Record);
	if (Asset == nullptr)
	{
		return RefuseReimport(Object, SourceUnavailable, OutError);
	}
	TArray<FString> Domains;
	QuorvelAssetAdapters::ReimportDomains(Asset, Domains);
	for (const FString& Domain : Domains)
	{
		if (!CanEditDomain(Contract, Object, Domain))
		{
			return RefuseReimport(Object, Domain + TEXT(" is read-only or undeclared"), OutError);
		}
	}
	// Domain entries are left out here, since those that matter were tested above. Each other
	// declared field must be both public and editable, so one read-only field refuses the whole
	// reimport.
	for (const FQuorvelAssetFieldInfo& Field : Record->Fields)
	{
		if (!QuorvelAssetAdapters::IsDomain(Field.Path) && !(Field.bPublic && Field.bEditable))
		{
			return RefuseReimport(Object, Field.Path + TEXT(" is read-only"), OutError);
		}
	}
	return true;
}

bool QuorvelAssetPolicy::CanAddSocket(const UQuorvelContract& Contract, const UObject* Object)
{
	if (IsAutomaticReadOnlyObject(Contract, Object) || !QuorvelSockets::Supports(Object))
	{
		return false;
	}
	const FQuorvelAssetInfo* Record = FindPolicyForObject(Contract, Object);
	// Adding sockets has its own permission, so bEditable is not consulted: a mesh that is
	// otherwise read-only may still accept new sockets.
	return Record == nullptr || (Record->bPublic && Record->bAllowSocketAdditions);
}

// A socket is judged by the mesh that owns it, its outer object. A null socket, or one of neither
// known class, is refused at the latest by the casts below.
bool QuorvelAssetPolicy::CanModifySocket(const UQuorvelContract& Contract, const UObject* Socket)
{
	const UObject* Mesh = Socket != nullptr ? Socket->GetOuter() : nullptr;
	if (IsAutomaticReadOnlyObject(Contract, Mesh) || !QuorvelSockets::Supports(Mesh))
	{
		return false;
	}
	const FQuorvelAssetInfo* Record = FindPolicyForObject(Contract, Mesh);
	if (Record != nullptr && (!Record->bPublic || !Record->bAllowSocketAdditions))
	{
		return false;
	}
	FName SocketName;
	if (const USkeletalMeshSocket* Skeletal = Cast<USkeletalMeshSocket>(Socket))
	{
		SocketName = Skeletal->SocketName;
	}
	else if (const UStaticMeshSocket* Static = Cast<UStaticMeshSocket>(Socket))
	{
		SocketName = Static->SocketName;
	}
	else
	{
		return false;
	}
	if (Record == nullptr)
	{
		return true;
	}
	// On a mesh with a record, only sockets absent from its baseline may be changed. If the
	// baseline lists "Hand", then "Hand" is refused and an added "Hand_Extra" is allowed. A
	// baseline that cannot be read refuses every socket, since added ones can't be told apart.
	TArray<FQuorvelSocketDefinition> Baseline;
	return ReadSocketBaseline(*Record, Baseline)
		&& !Baseline.ContainsByPredicate([SocketName](const FQuorvelSocketDefinition& Host) { return Host.SocketName == SocketName; });
}

// The baseline is stored as the value of the "$Sockets" field. False means the field is missing or
// its value could not be read, which callers must keep apart from a baseline that was read and is
// empty.
bool QuorvelAssetPolicy::ReadSocketBaseline(const FQuorvelAssetInfo& Policy, TArray<FQuorvelSocketDefinition>& OutSockets)
{
	const FQuorvelAssetFieldInfo* Sockets = Policy.Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.Path.Equals(TEXT("$Sockets"), ESearchCase::IgnoreCase); });
	return Sockets != nullptr && QuorvelSockets::ReadBaseline(Sockets->BaselineValue, OutSockets);
}
