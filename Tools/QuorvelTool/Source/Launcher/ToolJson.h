#pragma once

#include <string>
#include <utility>
#include <vector>

// The small JSON document model of the tool's launcher commands: SDK descriptors, editable Mod
// sources and the answers the launcher reads. Texts are UTF-8; numbers and literals keep their text.
struct FToolJson
{
	enum class EKind
	{
		Null,
		Bool,
		Number,
		String,
		Array,
		Object,
	};
	// Declared here and defined where the type is complete: a member list of pairs holding this type
	// cannot be checked for default construction while the type is still being defined.
	FToolJson() noexcept;
	FToolJson(EKind InKind, std::string InText) noexcept;

	EKind Kind = EKind::Null;
	std::string Text;
	std::vector<FToolJson> Items;
	std::vector<std::pair<std::string, FToolJson>> Members;

	// The member with this key, or a shared null value.
	const FToolJson& Get(const std::string& Key) const;
	bool IsTrue() const { return Kind == EKind::Bool && Text == "true"; }
};

namespace QuorvelToolJson
{
	// Strict: one value, optional white space around it; false on anything else.
	bool Parse(const std::string& Text, FToolJson& Out);
	std::string Write(const FToolJson& Value);

	FToolJson String(const std::string& Text);
	FToolJson Bool(bool bValue);
	FToolJson Object(std::vector<std::pair<std::string, FToolJson>> Members);
	FToolJson Array(std::vector<FToolJson> Items);
}
