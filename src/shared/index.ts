export { AppMark } from './AppMark';
export type { AppMarkProps } from './AppMark';
export { HoverTooltip, TOOLTIP_BOX_STYLE } from './HoverTooltip';
export { PlatformSupportBadge } from './PlatformSupportBadge';
export { UpdateBanner, UpdateNotice, VersionFooter, UPDATE_BANNER_HEIGHT } from './UpdateViews';
export * from './platform';
export * from './version';
export * from './solutionKind';
export { DOWNLOADS_URL, SITE_URL, openDownloadsPage, openSitePage } from './links';
