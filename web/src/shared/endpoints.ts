// Outside services the pages use. The content security policy in
// app.config.json names the same origins: change both together.

/** The game publisher's static-data service (pictures and documents). */
export const STATIC_DATA_ROOT = "https://ddragon.leagueoflegends.com/cdn";
/** Version of the static data that the pages and their tables follow. */
export const DATA_VERSION = "16.23.1";
/** Community mirror of the game files. */
export const MIRROR_ROOT = "https://raw.communitydragon.org";
/** The product's own site, for links opened in the browser. */
export const SITE_ORIGIN = "https://halvo.gg";
