// Entries whose keys were fixed before keys were derived from the source text.

	{TEXT("Added %d assets and %d classes. Existing items keep their permissions. Changes apply automatically before Play and cooking. Export a new SDK when sharing changes with Mod authors."), TEXT("Message_23f6bbcd2d997f06")},
	{TEXT("Asset and member permissions saved automatically. Changes apply automatically before Play and cooking. Export a new SDK when sharing changes with Mod authors."), TEXT("Message_5fde8616472d5653")},
	{TEXT("Export SDK"), TEXT("Message_48495ee09475378b")},
	{TEXT("Preparing Mod configuration..."), TEXT("Message_c3a8620b4d7bd129")},
	{TEXT("Mod configuration prepared and SDK exported: "), TEXT("Message_837ad116b9bb048e")},
	{TEXT("Localization publishing settings saved. Changes apply automatically before Play and cooking. Export a new SDK when sharing changes with Mod authors."), TEXT("Message_f0fa0291105525df")},
	{TEXT("Permission changes are saved automatically. Changes apply automatically before Play and cooking. Export a new SDK when sharing changes with Mod authors."), TEXT("Message_5091b543dd773190")},
	{TEXT("Remove this class from the authoring policy? The change applies automatically before the next Play or cook."), TEXT("Message_de0164b733ce968d")},
	{TEXT("Rule removed. The change applies automatically before the next Play or cook."), TEXT("Message_764af49db5abae6e")},
	{TEXT("Rules saved automatically. Changes apply automatically before Play and cooking. Export a new SDK when sharing changes with Mod authors."), TEXT("Message_f738a1854d171e46")},
	{TEXT("Save cancelled or failed. Mod configuration preparation and SDK export were not started."), TEXT("Message_dd757964bd4d5a3b")},
	{TEXT("Save changes, prepare the Mod configuration, and export the SDK for Mod authors. Export stops if preparation fails."), TEXT("Message_08a980645de1a531")},
