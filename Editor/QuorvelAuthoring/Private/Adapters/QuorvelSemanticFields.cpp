#include "Adapters/QuorvelSemanticFields.h"

#include "QuorvelFiles.h"

void QuorvelAssetPolicy::AddSemanticField(TArray<FQuorvelAssetFieldInfo>& Fields, const FString& Domain, const FString& Signature, const FString& Value, bool bEditable)
{
	FQuorvelAssetFieldInfo Field;
	Field.Path = TEXT("$Semantic.") + Domain;
	Field.Signature = Signature;
	Field.BaselineValue = Value;
	Field.bPublic = true;
	Field.bEditable = bEditable;
	Fields.Add(MoveTemp(Field));
}

void QuorvelAssetPolicy::AddSemanticDigestField(TArray<FQuorvelAssetFieldInfo>& Fields, const TCHAR* Domain, const TCHAR* Signature, const FString& Value, bool bEditable)
{
	AddSemanticField(Fields, Domain, Signature, QuorvelFiles::Sha256Text(Value), bEditable);
}
