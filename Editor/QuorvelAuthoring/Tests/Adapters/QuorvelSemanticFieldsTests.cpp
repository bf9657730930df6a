/*
 * Checks the helpers that append field records to an asset's field list. One test covers the
 * semantic wrappers, which prefix the path and store either the plain value or its digest; the
 * other covers AddFieldRecord, where the access value decides the public and editable flags. Both
 * compare every record with a table of expected values.
 */
#include "Adapters/QuorvelSemanticFields.h"

#include "CoreTestStrings.h"
#include "QuorvelFiles.h"

#include <gtest/gtest.h>

TEST(QuorvelSemanticFields, AppendsPublicDomainRecordsWithPlainOrDigestValues)
{
	TArray<FQuorvelAssetFieldInfo> Fields;
	// A record already in the list shows that the helpers append: the new ones must sit at indices
	// 1 and 2, making three in all.
	Fields.AddDefaulted();
	QuorvelAssetPolicy::AddSemanticField(Fields, TEXT("Adapter"), TEXT("QuorvelSourceAdapter.v1"), TEXT("mesh"), QuorvelAssetPolicy::ERecordAccess::ReadOnly);
	QuorvelAssetPolicy::AddSemanticDigestField(Fields, TEXT("Geometry"), TEXT("StaticMeshSource.v1"), TEXT("abc"), QuorvelAssetPolicy::ERecordAccess::Editable);
	ASSERT_EQ(Fields.Num(), 3);
	struct FCase
	{
		const TCHAR* Path;
		const TCHAR* Signature;
		FString Value;
		bool bEditable;
	};
	// The digest row holds the SHA-256 of "abc", so the text itself must not appear as the
	// baseline value.
	const FCase Expected[] = {
		{TEXT("$Semantic.Adapter"), TEXT("QuorvelSourceAdapter.v1"), TEXT("mesh"), false},
		{TEXT("$Semantic.Geometry"), TEXT("StaticMeshSource.v1"), TEXT("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"), true},
	};
	for (int32 Index = 0; Index < 2; ++Index)
	{
		const FQuorvelAssetFieldInfo& Field = Fields[Index + 1];
		EXPECT_EQ(Field.Path, Expected[Index].Path);
		EXPECT_EQ(Field.Signature, Expected[Index].Signature);
		EXPECT_EQ(Field.BaselineValue, Expected[Index].Value);
		EXPECT_TRUE(Field.bPublic);
		EXPECT_EQ(Field.bEditable, Expected[Index].bEditable);
		EXPECT_TRUE(Field.OwnerClass.IsEmpty());
		EXPECT_TRUE(Field.MemberName.IsNone());
	}
}

// Editable implies public here: the three accesses give neither flag, public only, and both.
TEST(QuorvelSemanticFields, FieldRecordsTakeTheFlagsOfTheirAccess)
{
	using QuorvelAssetPolicy::ERecordAccess;
	struct FCase
	{
		ERecordAccess Access;
		const TCHAR* Name;
		bool bPublic;
		bool bEditable;
	};
	const FCase Cases[] = {
		{ERecordAccess::Hidden, TEXT("hidden"), false, false},
		{ERecordAccess::ReadOnly, TEXT("read-only"), true, false},
		{ERecordAccess::Editable, TEXT("editable"), true, true},
	};
	TArray<FQuorvelAssetFieldInfo> Fields;
	for (const FCase& Case : Cases)
	{
		// The reference points into the array and may dangle after the next append, so it is used
		// only within this pass.
		const FQuorvelAssetFieldInfo& Field = QuorvelAssetPolicy::AddFieldRecord(Fields, TEXT("$Sockets"), TEXT("Sockets.v1"), Case.Name, Case.Access);
		EXPECT_EQ(&Field, &Fields.Last()) << "the record returned is the one appended";
		EXPECT_EQ(Field.Path, TEXT("$Sockets"));
		EXPECT_EQ(Field.Signature, TEXT("Sockets.v1"));
		EXPECT_EQ(Field.BaselineValue, Case.Name);
		EXPECT_EQ(Field.bPublic, Case.bPublic) << Utf8(Case.Name);
		EXPECT_EQ(Field.bEditable, Case.bEditable) << Utf8(Case.Name);
	}
	EXPECT_EQ(Fields.Num(), 3);
}
