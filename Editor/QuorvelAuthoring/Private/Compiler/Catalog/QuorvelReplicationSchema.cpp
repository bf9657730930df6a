/*
 * Turns the network surface of reflected classes into text that can be compared or hashed.
 * AppendLines fills a set that several classes can share, Sorted gives the lines an order that the
 * set does not promise, and Digest hashes them. Digest does not sort, so the same lines in another
 * order give another hash.
 */
#include "Compiler/Catalog/QuorvelReplicationSchema.h"

#include "Policy/QuorvelTypeRules.h"
#include "QuorvelFiles.h"

#include "UObject/Class.h"
#include "UObject/UnrealType.h"

namespace
{
	constexpr uint64 PropertyReplicationMask = static_cast<uint64>(CPF_ReplicationFlags);
	constexpr uint32 FunctionNetMask = static_cast<uint32>(FUNC_Net) | static_cast<uint32>(FUNC_NetReliable) | static_cast<uint32>(FUNC_NetMulticast)
		| static_cast<uint32>(FUNC_NetServer) | static_cast<uint32>(FUNC_NetClient);
	constexpr uint64 ParameterMask = static_cast<uint64>(CPF_ParmFlags);
	static_assert(PropertyReplicationMask == 0x180000020ull && FunctionNetMask == 0x12040C0u && ParameterMask == 0x8000582ull,
		"the schema's flag masks are fixed by what earlier builds wrote");

	FString TypeText(const FProperty& Property)
	{
		return Property.GetCPPType(nullptr, 0);
	}
}

void QuorvelReplicationSchema::AppendLines(const UClass& Class, TSet<FString>& OutLines)
{
	// The path is that of the asked class, not of the declaring one, so an inherited property
	// gives a separate line for each class asked.
	const FString ClassPath = Class.GetPathName();
	for (TFieldIterator<FProperty> It(&Class); It; ++It)
	{
		const FProperty& Property = **It;
		if (!Property.HasAnyPropertyFlags(CPF_Net))
		{
			continue;
		}
		OutLines.Add(FString::Printf(TEXT("%s|property|%s|%s|%llu|%s"), *ClassPath, *Property.GetName(), *TypeText(Property),
			static_cast<unsigned long long>(static_cast<uint64>(Property.PropertyFlags) & PropertyReplicationMask), *Property.RepNotifyFunc.ToString()));
	}
	QuorvelCompiler::ForEachFunction(&Class, [&ClassPath, &OutLines](const UFunction* Function) {
		if (!Function->HasAnyFunctionFlags(FUNC_Net))
		{
			return;
		}
		FString Parameters;
		// The super of a function is the function it overrides, whose parameters would otherwise
		// be listed a second time.
		for (TFieldIterator<FProperty> It(Function, EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			const FProperty& Parameter = **It;
			if (Parameter.HasAnyPropertyFlags(CPF_Parm))
			{
				Parameters += FString::Printf(TEXT("%s:%s:%llu;"), *Parameter.GetName(), *TypeText(Parameter),
					static_cast<unsigned long long>(static_cast<uint64>(Parameter.PropertyFlags) & ParameterMask));
			}
		}
		OutLines.Add(FString::Printf(TEXT("%s|rpc|%s|%u|%s"), *ClassPath, *Function->GetName(),
			static_cast<uint32>(Function->FunctionFlags) & FunctionNetMask, *Parameters));
	});
}

TArray<FString> QuorvelReplicationSchema::Sorted(const TSet<FString>& Lines)
{
	TArray<FString> Result = Lines.Array();
	// Comparing by case keeps the order strict: "Z" (90) comes before "a" (97), where an order
	// ignoring case would swap them.
	Result.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
	return Result;
}

FString QuorvelReplicationSchema::Digest(const TArray<FString>& SortedLines)
{
	FString Text;
	// The line feed marks where a line ends: "ab", "c" and "a", "bc" would otherwise hash alike.
	for (const FString& Line : SortedLines)
	{
		Text += Line;
		Text += TEXT("\n");
	}
	return QuorvelFiles::Sha256Text(Text);
}
