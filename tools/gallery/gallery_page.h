#pragma once

class GlassModalRoute;
class QWidget;

// The gallery page for a window `width` wide: the app bar and the kit in a wide content
// column, in a scroll view or, for pictures, unscrolled.
QWidget *createGalleryPage(int width, bool scrolling);
// The height that shows an unscrolled page whole at its current width.
int galleryFullHeight(QWidget *page);

// The samples shown over the page: a confirmation dialog (its cancel button dismisses it,
// its confirm button closes it with true), an account sheet and a snack bar.
GlassModalRoute *openGalleryDialog(QWidget *page);
GlassModalRoute *openGallerySheet(QWidget *page);
void showGallerySnackBar(QWidget *page);
