/*
 * Appends field records to the caller's array, each helper adding one step: the digest form hashes
 * its value, the domain form prefixes the path, and AddFieldRecord stores the result.
 */
#include "Adapters/QuorvelSemanticFields.h"

#include "QuorvelFiles.h"

// The returned reference points into Fields and is valid only until the array next grows.
FQuorvelAssetFieldInfo& QuorvelAssetPolicy::AddFieldRecord(TArray<FQuorvelAssetFieldInfo>& Fields, const FString& Path, const FString& Signature, const FString& Value, ERecordAccess Access)
{
	FQuorvelAssetFieldInfo& Field = Fields.AddDefaulted_GetRef();
	Field.Path = Path;
	Field.Signature = Signature;
	Field.BaselineValue = Value;
	// Hidden clears both flags, ReadOnly sets bPublic alone, and Editable sets both.
	Field.bPublic = Access != ERecordAccess::Hidden;
	Field.bEditable = Access == ERecordAccess::Editable;
	return Field;
}

void QuorvelAssetPolicy::AddSemanticField(TArray<FQuorvelAssetFieldInfo>& Fields, const FString& Domain, const FString& Signature, const FString& Value, ERecordAccess Access)
{
	AddFieldRecord(Fields, TEXT("$Semantic.") + Domain, Signature, Value, Access);
}

void QuorvelAssetPolicy::AddSemanticDigestField(TArray<FQuorvelAssetFieldInfo>& Fields, const TCHAR* Domain, const TCHAR* Signature, const FString& Value, ERecordAccess Access)
{
	AddSemanticField(Fields, Domain, Signature, QuorvelFiles::Sha256Text(Value), Access);
}
