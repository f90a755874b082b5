/*
 * Records shared between an SQL host and a driver plug-in.
 *
 * Records keep the field order of the host interface. Its 32-bit fields are
 * int32_t here when they hold a number and pointers when they hold an address,
 * so every record that holds a pointer grows with it on a 64-bit build.
 */
#ifndef VLM_SQL_DRIVER_H
#define VLM_SQL_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sql_driver sql_driver;
typedef struct sql_field sql_field;
typedef struct sql_bind_parameter sql_bind_parameter;

/* The host's logging function; a negative result means the message was not logged. */
typedef int (*sql_logger_func)(const char* file, int line, const char* function, const char* message);

/* The host's configuration record. The plug-in reads only its first field. */
typedef struct sql_driver_config {
  sql_logger_func logger_func;
} sql_driver_config;

/* One static record per process; the host never frees it. */
typedef struct sql_driver_lib {
  int32_t version;                    /* 2 */
  const char* name;                   /* "Oracle" */
  sql_driver* (*create_driver)(void); /* a new driver record or NULL */
  void (*deinit)(void);
} sql_driver_lib;

/*
 * Bind parameter of a query template, supplied and owned by the host.
 * 8 + 8 + 4 + 4 bytes on a 64-bit build.
 */
struct sql_bind_parameter {
  const char* token; /* the placeholder it fills, both '@' included: "@name@" */
  const void* value; /* text, or the bytes of a BLOB */
  int32_t size;      /* number of bytes at value */
  int32_t is_lob;    /* non-zero: bind as BLOB; 0: bind as text */
};

/* Kinds of value in sql_field.type. */
#define SQL_FIELD_TYPE_FLOAT 1
#define SQL_FIELD_TYPE_DECIMAL 2
#define SQL_FIELD_TYPE_STRING 3
#define SQL_FIELD_TYPE_DATETIME 4

/* Bits of sql_field.flags. */
#define SQL_FIELD_FLAG_NOT_NULL 1
#define SQL_FIELD_FLAG_BINARY 4
#define SQL_FIELD_FLAG_VARIABLE 8

/* Description of one result column. Four int32_t fields and a pointer: 24 bytes on a 64-bit build. */
struct sql_field {
  int32_t type;
  int32_t flags;
  int32_t length;
  int32_t decimals;
  char* name; /* owned by the driver */
};

/*
 * A driver: eleven pointer-sized fields. Created by the library record's
 * create_driver, owned by the host until it calls on_delete. A driver has no
 * lock: its operations must not run on two threads at once.
 */
struct sql_driver {
  sql_driver_lib* lib;
  void* priv;
  int (*connect)(sql_driver* driver, void* unused1, void* unused2, const char* username, const char* password,
                 const char* database);
  void (*disconnect)(sql_driver* driver);
  int (*query)(sql_driver* driver, const char* query, int size);
  int (*query2)(sql_driver* driver, const char* query_template, const sql_bind_parameter* parameters,
                int parameter_count);
  int (*field_count)(sql_driver* driver);
  sql_field* (*fields)(sql_driver* driver, int* count);
  void** (*fetch)(sql_driver* driver, int** sizes);
  void (*query_close)(sql_driver* driver);
  void (*on_delete)(sql_driver* driver);
};

/* The plug-in's one export: starts its logger and returns the library record, or NULL. */
typedef sql_driver_lib* (*sql_driver_lib_init_func)(const sql_driver_config* config);

__attribute__((visibility("default"))) sql_driver_lib* sql_driver_lib_init(const sql_driver_config* config);

#ifdef __cplusplus
}
#endif

#endif /* VLM_SQL_DRIVER_H */
