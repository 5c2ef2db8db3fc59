export const SUPPORTED_IMAGE_EXTENSIONS: readonly string[] = ['.jpg', '.jpeg', '.png', '.bmp', '.webp'];

/** The export folder's name on the user's desktop. */
export const OUTPUT_DIR_NAME = 'Mirel-Output';
