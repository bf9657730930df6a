#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// The command line of one sub-command: "--name value" options and "--name" flags, in any order,
// each at most once unless the option is repeated. Paths are absolute (the callers quote and pass full paths).

struct FToolOptionSpec
{
	enum class EKind
	{
		Value,
		Path,
		Flag,
	};
	const char* Name = "";
	EKind Kind = EKind::Value;
	bool bRequired = true;
	// Given without "--name" (at most one such option per command): the first argument that is
	// not an option.
	bool bPositional = false;
	// May be given more than once; every value is kept, in order (FToolArguments::GetAll).
	bool bRepeated = false;
};

struct FToolArguments;

struct FToolCommandSpec
{
	const char* Name = "";
	std::vector<FToolOptionSpec> Options;
	// Rules between options, checked after parsing; false with a QV4902 text.
	std::function<bool(const FToolArguments&, std::string&)> Check;
};

struct FToolArguments
{
	std::map<std::string, std::string> Values;
	std::set<std::string> Flags;
	std::map<std::string, std::vector<std::string>> Lists;

	// The value of an option; empty when it was not given.
	std::string Get(const std::string& Name) const;
	bool Has(const std::string& Flag) const { return Flags.count(Flag) != 0; }
	// Every value of a repeated option, in command-line order.
	const std::vector<std::string>& GetAll(const std::string& Name) const;
};

namespace QuorvelToolCommandLine
{
	inline constexpr const char* ArgumentCode = "QV4902";

	// Fills Out from the arguments after the sub-command; false with a QV4902 text on the first
	// fault.
	bool Parse(const FToolCommandSpec& Spec, const std::vector<std::string>& Arguments, FToolArguments& Out, std::string& OutError);

	// "/..." on Linux; "X:\..." or "X:/..." or a UNC path "\\server\..." on Windows.
	bool IsAbsolutePath(const std::string& Path);
}
