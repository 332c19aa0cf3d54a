select strftime('%Y年',FDATE)||strftime('%m月',FDATE) as 年月,strftime('%m月',FDATE) as 月份, * from V_STOCKBILL where FTYPE=103 order by FInterID asc,FEntryID asc
