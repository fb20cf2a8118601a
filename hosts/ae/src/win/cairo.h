// The part of Cairo's drawing interface that the host's custom-UI windows use (image surfaces, paths
// filled, stroked or clipped, transforms, text, painting an image), drawn with GDI+ on Windows, where no
// Cairo is built. Pixels are Cairo's: premultiplied ARGB words in native order, which is GDI+'s PARGB.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

typedef enum {
    CAIRO_STATUS_SUCCESS = 0,
    CAIRO_STATUS_NO_MEMORY = 1,
    CAIRO_STATUS_WRITE_ERROR = 11
} cairo_status_t;
typedef enum { CAIRO_FORMAT_ARGB32 = 0 } cairo_format_t;
typedef enum { CAIRO_OPERATOR_SOURCE = 1, CAIRO_OPERATOR_OVER = 2 } cairo_operator_t;
typedef enum { CAIRO_FILL_RULE_WINDING = 0, CAIRO_FILL_RULE_EVEN_ODD = 1 } cairo_fill_rule_t;
typedef enum {
    CAIRO_LINE_CAP_BUTT = 0,
    CAIRO_LINE_CAP_ROUND = 1,
    CAIRO_LINE_CAP_SQUARE = 2
} cairo_line_cap_t;
typedef enum { CAIRO_FONT_SLANT_NORMAL = 0 } cairo_font_slant_t;
typedef enum { CAIRO_FONT_WEIGHT_NORMAL = 0 } cairo_font_weight_t;

typedef struct {
    double xx, yx, xy, yy, x0, y0;
} cairo_matrix_t;

typedef struct {
    double x_bearing, y_bearing, width, height, x_advance, y_advance;
} cairo_text_extents_t;

cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height);
unsigned char* cairo_image_surface_get_data(cairo_surface_t* surface);
int cairo_image_surface_get_stride(cairo_surface_t* surface);
void cairo_surface_flush(cairo_surface_t* surface);
void cairo_surface_mark_dirty(cairo_surface_t* surface);
void cairo_surface_destroy(cairo_surface_t* surface);
typedef cairo_status_t (*cairo_write_func_t)(void* closure, const unsigned char* data, unsigned int length);
/// The PNG file is made in memory and handed to `write_func` in one piece.
cairo_status_t cairo_surface_write_to_png_stream(cairo_surface_t* surface, cairo_write_func_t write_func,
                                                 void* closure);
const char* cairo_status_to_string(cairo_status_t status);

cairo_t* cairo_create(cairo_surface_t* target);
void cairo_destroy(cairo_t* cr);
cairo_surface_t* cairo_get_target(cairo_t* cr);
void cairo_save(cairo_t* cr);
void cairo_restore(cairo_t* cr);

void cairo_set_source_rgb(cairo_t* cr, double red, double green, double blue);
void cairo_set_source_rgba(cairo_t* cr, double red, double green, double blue, double alpha);
void cairo_set_source_surface(cairo_t* cr, cairo_surface_t* surface, double x, double y);
void cairo_set_operator(cairo_t* cr, cairo_operator_t op);
void cairo_set_fill_rule(cairo_t* cr, cairo_fill_rule_t rule);
void cairo_set_line_width(cairo_t* cr, double width);
void cairo_set_line_cap(cairo_t* cr, cairo_line_cap_t cap);

void cairo_new_path(cairo_t* cr);
void cairo_move_to(cairo_t* cr, double x, double y);
void cairo_line_to(cairo_t* cr, double x, double y);
void cairo_rectangle(cairo_t* cr, double x, double y, double width, double height);
void cairo_fill(cairo_t* cr);
void cairo_stroke(cairo_t* cr);
void cairo_paint(cairo_t* cr);
void cairo_paint_with_alpha(cairo_t* cr, double alpha);

void cairo_clip(cairo_t* cr);
void cairo_reset_clip(cairo_t* cr);
void cairo_clip_extents(cairo_t* cr, double* x1, double* y1, double* x2, double* y2);

void cairo_matrix_init(cairo_matrix_t* matrix, double xx, double yx, double xy, double yy, double x0,
                       double y0);
void cairo_transform(cairo_t* cr, const cairo_matrix_t* matrix);
void cairo_identity_matrix(cairo_t* cr);

void cairo_select_font_face(cairo_t* cr, const char* family, cairo_font_slant_t slant,
                            cairo_font_weight_t weight);
void cairo_set_font_size(cairo_t* cr, double size);
void cairo_text_extents(cairo_t* cr, const char* utf8, cairo_text_extents_t* extents);
/// Draws at the current point, which is the text's baseline origin.
void cairo_show_text(cairo_t* cr, const char* utf8);

#ifdef __cplusplus
}
#endif
